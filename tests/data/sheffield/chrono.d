Burg Eltz
3
A
11650
W
14
Regional
old beams
BE1
50.2 7.3
?
?
?
?
?
?
?
ELTZM
?
QUSP
?
D
100
110
120
H
3
4
5
R
1
2
3
F
0
1
0
