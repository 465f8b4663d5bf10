function plainTitle(t) {
return String(t).replace(/&(?!#[0-9]+;)/g,'&amp;').replace(/</g,'&lt;').replace(/>/g,'&gt;');
}
function ingrandisci(z,iniz,stop,start,htmname) {
if (! ihtmlGetSupported())
{
newWindow = window.open( htmname ,'principale','width=100%');
newWindow.focus()
}
else
{
newWindow = window.open( '','principale','width=100%');
newWindow.document.open();
newWindow.document.writeln('<html><head><title>Pictures Slide Show</title><LINK href=script/stile.css rel=stylesheet type=text/css>');
newWindow.document.writeln('<script type=text/javascript language=JavaScript src='+z+'></sc'+'ript>');
newWindow.document.writeln('<script type=text/javascript language=javascript src=script/video.js></sc'+'ript>');
newWindow.document.writeln('<bgsound src=' + start + ' loop=1>');
newWindow.document.writeln('</head><body link="#D0E0F0" vlink="#D0E0F0" alink="#D0E0F0" leftmargin="0" topmargin="0"  onload=javascript:runPage('+iniz+','+stop+',6000)>');
var temp = "";
temp +='<span style="position: absolute; top: 3px ; left: 10px; z-index: 6" class=TTempo><b> Time: </b><select id="tempo" size="1" style="font-family: Verdana; font-size: 9 pt; background-color: #D0E0F0; color: #403020" ><option value="3000">3 sec.</option>';
temp += '<option value="4000">4 sec.</option><option value="5000">5 sec.</option><option value="6000" selected>6 sec.</option>';
temp += '<option value="7000">7 sec.</option><option value="8000">8 sec.</option><option value="9000">9 sec.</option>';
temp += '<option value="10000">10 sec.</option><option value="11000">11 sec.</option>';
temp += '</select></span>';
newWindow.document.writeln( temp + '<DIV id=newsLayer style="height: 100%; position: relative; top: 0px; visibility: hidden; width: 100%; z-index: 5"></div></body></html>');
newWindow.document.close();
newWindow.focus();
}
}
function writeArticle(elt) {
var max_PicW=1270;
var max_PicH=547;
var ratioX=0;
var ratioY=0;
var xText = "";
xText += '  <center><table width="100%"  cellpadding=0 cellspacing=0 border="0" >';
xText +='<tr><td background="other/colorbkground.gif" width="100%" align="center" height="10" valign="top" >';
xText += '<img align="center" src="other/play' + img + '.gif">';
xText += '<a onclick="' + arrNews[elt].url + '"><img border="0" style=" CURSOR: hand" hspace=2 align="center" src="other/start.gif" alt="Play Album"></a>';
xText += '<a onclick="' + arrNews[elt].url1 + '"><img border="0" style=" CURSOR: hand" hspace=2 align="center" src="other/stop.gif" alt="Stop"></a>';
xText += '<a onclick="javascript:runPage(1,1,tempo.value)"><img border="0" style=" CURSOR: hand"  hspace=4 align="center" src="other/gotofirst.gif" alt="Go to First"></a>';
xText += '<a onclick="' + arrNews[elt].url4 + '"><img border="0" style=" CURSOR: hand" hspace=4 align="center" src="other/back.gif" alt="Previous"></a>';
xText += '<a onclick="' + arrNews[elt].url5 + '"><img border="0" style=" CURSOR: hand" hspace=4 align="center" src="other/forward.gif" alt="Next"></a>';
xText += '<a onclick="' + arrNews[elt].url3 + '"><img border="0" style=" CURSOR: hand" hspace=4 align="center" src="other/gotoend.gif" alt="Go to Last"></a>';
xText += '<a onclick="javascript:window.open(&#39presentation.htm&#39,&#39principale&#39)'+'"><img style=" CURSOR: hand" hspace=10 align="center" src="other/gohome.gif" alt="Home"></a>';
xText += '</td></tr>';
xText += '<tr><td width="100%" height=10 valign="middle" align="center" >';
xText += '</td></tr>';
xText += ' </table></center> ';
ratioX = arrWidths[elt]/max_PicW ;
ratioY = arrHeights[elt]/max_PicH ;
xText += '<center><img  align="center" src="other/bar.gif"></center>';
xText += '<table width="100%" height="1%"><tr> <td width="100%">&nbsp;</td></tr></table>';
if (ratioX < ratioY ) {
xText += '  <center><img  height=78%  src="' + arrNews[elt].img + '"></center>    ';
} else { 
xText += '  <center><a  href="' + arrHtmPicNamesOrig[elt] + '" > <img  width=90%   src="' + arrNews[elt].img + '"></a></center>    ';
}
xText += '<table width="100%" height="1%"><tr> <td width="100%">&nbsp;</td></tr></table>';
xText += '<center><img  align="center" src="other/bar.gif"></center>';
xText += '  <center> <p class=pictit><span style="background-color: #D0E0F0"><b>' + plainTitle(arrNews[elt].title) + '</b></span></p> </center>    ';
return xText;
}
