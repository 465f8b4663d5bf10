function audioArr(aud0) {
this.aud = aud0;
}
var audNews = new Array();
audNews[0] = new audioArr("audio/sea_waves.mp3");
