// Slide show of a web album. The album's own video.js is this script followed by the
// functions the generator writes (ingrandisci, writeArticle); picdata.js holds arrNews.
var img = 1;
var slideTimer = null;

// The slide show is written into the "principale" frame, which needs the right to reach
// that frame's document. A browser that opens the album from disk may treat every file as
// a site of its own and refuse it: the thumbnails then open the picture pages instead.
function ihtmlGetSupported() {
    if (!(document.getElementById && document.createElement)) return false;
    try {
        var frame = window.parent && window.parent.frames ? window.parent.frames['principale'] : null;
        if (frame) void frame.document.body;
        return true;
    } catch (e) {
        return false;
    }
}

function slideDelay(delay) {
    var t = document.getElementById('tempo');
    var d = t ? parseInt(t.value, 10) : parseInt(delay, 10);
    return d > 0 ? d : 6000;
}

function showSlide(n) {
    var layer = document.getElementById('newsLayer');
    if (!layer || typeof arrNews == 'undefined' || arrNews.length == 0) return;
    if (n < 1) n = 1;
    if (n > arrNews.length) n = arrNews.length;
    layer.innerHTML = writeArticle(n - 1);
    layer.style.visibility = 'visible';
}

function stopSlides() {
    if (slideTimer) {
        clearTimeout(slideTimer);
        slideTimer = null;
    }
}

// Shows picture first (counted from 1) and, while first is below last, the next ones after
// the delay.
function runPage(first, last, delay) {
    first = parseInt(first, 10);
    last = parseInt(last, 10);
    stopSlides();
    img = first < last ? 2 : 1;
    showSlide(first);
    if (first < last)
        slideTimer = setTimeout(function () { runPage(first + 1, last, slideDelay(delay)); }, slideDelay(delay));
}

// Stops the show on picture first.
function ferma(first, last, delay) {
    stopSlides();
    img = 1;
    showSlide(parseInt(first, 10));
}
