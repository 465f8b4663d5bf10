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
newWindow.document.writeln('</head><body link="#D0E0F0" vlink="#D0E0F0" alink="#D0E0F0" background="other/paper.jpg" leftmargin="0" topmargin="0"  onload=javascript:runPage('+iniz+','+stop+',6000)>');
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
var max_PicW=582;
var max_PicH=508;
var ratioX=0;
var ratioY=0;
window.open(arrNews[elt].memo,'memo');
var xText = "";
xText += '  <center><table width="100%" height="100%" cellpadding=0 cellspacing=0 border="0"> ';
xText +='<tr><td width="100%" align="center" height="10" valign="top" >';
xText += '<img align="center" src="other/play' + img + '.gif">';
xText += '<a onclick="' + arrNews[elt].url + '"><img border="0" style=" CURSOR: hand" hspace=2 align="center" src="other/start.gif" alt="Play Album"></a>';
xText += '<a onclick="' + arrNews[elt].url1 + '"><img border="0" style=" CURSOR: hand" hspace=2 align="center" src="other/stop.gif" alt="Stop"></a>';
xText += '<a onclick="javascript:runPage(1,1,tempo.value)"><img border="0" style=" CURSOR: hand"  hspace=4 align="center" src="other/gotofirst.gif" alt="Go to First"></a>';
xText += '<a onclick="' + arrNews[elt].url4 + '"><img border="0" style=" CURSOR: hand" hspace=4 align="center" src="other/back.gif" alt="Previous"></a>';
xText += '<a onclick="' + arrNews[elt].url5 + '"><img border="0" style=" CURSOR: hand" hspace=4 align="center" src="other/forward.gif" alt="Next"></a>';
xText += '<a onclick="' + arrNews[elt].url3 + '"><img border="0" style=" CURSOR: hand" hspace=4 align="center" src="other/gotoend.gif" alt="Go to Last"></a>';
xText += '<a onclick="javascript:window.open(&#39presentation.htm&#39,&#39principale&#39);window.open(&#39memoframe.htm&#39,&#39memo&#39)'+'"><img style=" CURSOR: hand" hspace=10 align="center" src="other/gohome.gif" alt="Home"></a>';
xText += '</td></tr>';
xText += '<tr>';
xText += '<td width=100%  valign=middle>  ';
xText += '<center><table border="0" bordercolor="#D0E0F0" bordercolorlight="#D0E0F0" bordercolordark="#D0E0F0" cellpadding=0 cellspacing=0 >';
xText += '<tr><td align="center" valign="middle"><img  align="center" src="other/bar.gif"></td></tr>   ';
xText += '<tr><td valign="middle" align="center" height="16" ></td></tr>';
// write picture
xText += '<tr><td align="center" valign="middle"><img align="center" src="' + arrNews[elt].img + '"></td></tr>   ';
xText += '<tr><td valign="middle" align="center" height="16" ></td></tr>';
xText += '<tr><td align="center" valign="middle"><img  align="center" src="other/bar.gif"></td></tr>   ';
// write title
xText += '<tr><td valign="middle" align="center" height="25" >';
xText += '<p class=pictit><span style="background-color: #D0E0F0"><b>' + plainTitle(arrNews[elt].title) + '</b></span></p>';
xText += ' </td></tr>';
xText += '</table></center></td></tr> ';
xText += ' </table></center> ';
return xText;
}
