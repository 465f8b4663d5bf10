// variables to set
var Last=2;
var First=1;
var PicDir="pictures/";
var IconDir="thumbnails/";
var memoDir="memos/";
function articleArr(buttongif,cmdPlay,cmdStop,cmdGoToFirst,cmdGoToLast,cmdStepBack,cmdStepForward,picFileName,
picTitle,keyword,picWidth,picHeigth,picThumbFileName,picMemofilename,picOrigUrl){
this.img1 = buttongif;
this.url = cmdPlay;
this.url1 = cmdStop;
this.url2 = cmdGoToFirst;
this.url3 = cmdGoToLast;
this.url4 = cmdStepBack;
this.url5 = cmdStepForward;
this.img = picFileName;
this.title = picTitle;
this.key = keyword;
this.width = picWidth;
this.heigth = picHeigth;
this.ico = picThumbFileName;
this.memo = picMemofilename;
this.orig = picOrigUrl;
}
function _Runpage(i,j){
var result = "javascript:runPage("+ i + "," + j + "," + "tempo.value)";
return result;
}
function _Ferma(i,j){
var result = "javascript:ferma("+ i + "," + j + "," + "tempo.value)";
return result;
}
function _LinkOriginal(argument){
var result = "javascript:window.open("+ argument + ",'memo_frame')";
return result;
}
var arrHtmPicNamesOrig = new Array();
arrHtmPicNamesOrig[0] = PicDir+"sunset.htm";
arrHtmPicNamesOrig[1] = PicDir+"tall_tree.htm";
arrHtmPicNamesOrig[2] = PicDir+"&#233;t&#233;_&#28450;.htm";
var arrPicNamesOrig = new Array();
arrPicNamesOrig[0] = PicDir+"sunset_or.jpg";
arrPicNamesOrig[1] = PicDir+"tall_tree_or.jpg";
arrPicNamesOrig[2] = PicDir+"&#233;t&#233;_&#28450;_or.jpg";
var arrPicNames = new Array();
arrPicNames[0] = PicDir+"sunset.jpg";
arrPicNames[1] = PicDir+"tall_tree.jpg";
arrPicNames[2] = PicDir+"&#233;t&#233;_&#28450;.jpg";
var arrIconNames = new Array();
arrIconNames[0] = IconDir+"sunset.jpg";
arrIconNames[1] = IconDir+"tall_tree.jpg";
arrIconNames[2] = IconDir+"&#233;t&#233;_&#28450;.jpg";
var arrTitles = new Array();
arrTitles[0] = "Sunset&#32;at&#32;the&#32;beach,&#32;warm&#32;evening&#32;light";
arrTitles[1] = "Tall&#32;tree";
arrTitles[2] = "&#201;t&#233;&#32;&#28450;&#23383;";
var arrShortTitles = new Array();
arrShortTitles[0] = "Sunset&#32;at&#32;the<br>beach,&#32;warm<br>evening&#32;light";
arrShortTitles[1] = "Tall&#32;tree";
arrShortTitles[2] = "&#201;t&#233;&#32;&#28450;&#23383;";
var arrMemos = new Array();
arrMemos[0] = memoDir+"sunset.htm";
arrMemos[1] = memoDir+"tall_tree.htm";
arrMemos[2] = memoDir+"&#233;t&#233;_&#28450;.htm";
var arrWidths = new Array();
arrWidths[0] = 800;
arrWidths[1] = 400;
arrWidths[2] = 640;
var arrHeights = new Array();
arrHeights[0] = 533;
arrHeights[1] = 600;
arrHeights[2] = 480;
var arrNews = new Array();
arrNews[0] = new articleArr("other/play1.gif",_Runpage(First,Last+1),_Ferma(First,First),_Runpage(First,First), _Runpage(Last+1,Last+1) ,					_Runpage(First,First),_Runpage(First+1,First+1),arrPicNames[First-1],arrTitles[First-1],"foto","","",arrIconNames[First-1],arrMemos[First-1],_LinkOriginal(arrPicNamesOrig[First-1]));
for (var i=First; i< Last; i++){
arrNews[i] = new articleArr("other/play1.gif",_Runpage(i+1,Last+1),_Ferma(i+1,i+1),_Runpage(1,1), _Runpage(Last+1,Last+1) ,					_Runpage(i,i),_Runpage(i+2,i+2),arrPicNames[i],arrTitles[i],"foto","","",arrIconNames[i],arrMemos[i],_LinkOriginal(arrPicNamesOrig[i]));
}
arrNews[Last] = new articleArr("other/play1.gif",_Runpage(First,Last+1),_Ferma(Last+1,Last+1),_Runpage(First,First), _Runpage(Last+1,Last+1) ,					_Runpage(Last,Last),_Runpage(Last+1,Last+1),arrPicNames[Last],arrTitles[Last],"foto","","",arrIconNames[Last],arrMemos[Last],_LinkOriginal(arrPicNamesOrig[Last]));
