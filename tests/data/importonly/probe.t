;File:PR17,Comment:Test probe,WoodKind:PIAB,Film#:F9,Probe#:17,AgeOfPith:5,Location:Jura,Date:1999,Operator:HK,Empty:
1,D:123,2:45,3:6,4:7,5:8
2,D:124,2:46,3:,4:9,5:10
3,D:125,2:47,3:8,4:11,5:12
;end
4,D:999,2:1,3:1,4:1,5:1
