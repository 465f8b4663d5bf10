#!/bin/sh
# Draws the canvas cursors: a cross-hair whose centre is the hot spot (7,7), with a short
# label for the tool; the resize and move cursors are arrows about the hot spot (15,15).
# The program reads the hot spots from its own table (editing/window/tool_cursors.cpp).
set -e
cd "$(dirname "$0")"
cross() { # name label [sign]
  convert -size 32x32 xc:none -stroke white -strokewidth 3 \
    -draw "line 7,0 7,14" -draw "line 0,7 14,7" \
    -stroke black -strokewidth 1 -draw "line 7,0 7,14" -draw "line 0,7 14,7" \
    -stroke none -fill white -draw "rectangle 11,16 31,29" \
    -fill black -font DejaVu-Sans-Bold -pointsize 9 -annotate +12+26 "$2" -strip "$1.png"
}
arrows() { # name drawing
  convert -size 32x32 xc:none -fill none -stroke white -strokewidth 3 -draw "$2" \
    -stroke black -strokewidth 1 -draw "$2" -strip "$1.png"
}
cross MYPENNA Pen; cross MYZOOM Zm; cross MYGOMMA Era; cross MYRIEMPI Fill; cross MYMAGIC Mg
cross MYCOLOR Pick; cross MYDEFORM Def; cross MYCLONE Cln; cross MYWAND Wnd; cross MYTESTO Txt
cross MYMATITA Pcl
cross MYBLUEMENO "B-"; cross MYBLUEPIU "B+"; cross MYGREENMENO "G-"; cross MYGREENPIU "G+"
cross MYREDMENO "R-"; cross MYREDPIU "R+"; cross MYLUCEMENO "L-"; cross MYLUCEPIU "L+"
cross MYBLUR Blr; cross MYSHARP Shp; cross MYSATURAMENO "S-"; cross MYSATURAPIU "S+"
cross MYCONTRASTMENO "C-"; cross MYCONTRASTPIU "C+"; cross MYTEXTURE Tex
cross MYGETCOLORMASK SCol; cross MYAIRBRUSHMASK SPnt; cross MYILLUMINA Ill; cross MYBRUCIA Brn
cross MYYELLOWPIU "Y+"; cross MYYELLOWMENO "Y-"; cross MYCYANPIU "Cy+"; cross MYCYANMENO "Cy-"
cross MYMAGENTAPIU "M+"; cross MYMAGENTAMENO "M-"; cross MYREPLACECOLOR RpC; cross MYREPLACE Rpl
cross MYHISTORY His; cross MYCROSS Obj; cross MYMATITAMASK SPcl; cross MYRECTMASK SRct
cross MYCIRCLEMASK SCir; cross MYPOLYGONMASK SPol; cross MYCROP Crop
H="line 3,15 27,15 line 3,15 8,10 line 3,15 8,20 line 27,15 22,10 line 27,15 22,20"
V="line 15,3 15,27 line 15,3 10,8 line 15,3 20,8 line 15,27 10,22 line 15,27 20,22"
D1="line 5,5 25,25 line 5,5 12,5 line 5,5 5,12 line 25,25 18,25 line 25,25 25,18"
D2="line 25,5 5,25 line 25,5 18,5 line 25,5 25,12 line 5,25 12,25 line 5,25 5,18"
arrows HORZRESIZE "$H"; arrows VERTRESIZE "$V"
arrows MYMUOVI "$H $V"; arrows MYMOVECROP "$H $V rectangle 11,11 19,19"
arrows MYDIAGONALRESIZE1 "$D1"; arrows MYDIAGONALRESIZE2 "$D2"
arrows MYLAYERRESIZE "$D1 rectangle 2,2 28,28"
arrows MYDIAGONALRESIZE1K "$D1 line 13,17 17,13"; arrows MYDIAGONALRESIZE2K "$D2 line 13,13 17,17"
convert MYMUOVI.png -fill black -font DejaVu-Sans-Bold -pointsize 9 -annotate +18+30 T -strip MYMUOVITESTO.png
