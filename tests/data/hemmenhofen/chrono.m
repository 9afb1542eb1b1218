+old beam
. HH01  Proj       Stuttgart-Hohe PCA -   0        5  1801  1805   -4    0     
    50     3     2     1    60     4     3     0  -999     0     0     0    80     4     1     2
    90     2     0     1     0     0     0     0     0     0     0     0     0     0     0     0

