function audioArr(aud0) {
this.aud = aud0;
}
var audNews = new Array();
