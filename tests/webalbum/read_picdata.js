// Runs an album's picdata.js and prints its picture table, one picture per line: the title
// decoded from its numeric character references (the only encoding the table uses), the
// picture, thumbnail and memo URLs. With the album's video.js as a second argument, each line
// ends with the title as the slide show writes it into its page, and whether that HTML holds
// a tag.
const fs = require('fs');
const vm = require('vm');
const ctx = {};
vm.createContext(ctx);
vm.runInContext(fs.readFileSync(process.argv[2], 'utf8'), ctx);
let plainTitle = null;
if (process.argv[3]) {
    const video = fs.readFileSync(process.argv[3], 'utf8');
    const found = video.match(/function plainTitle\(t\) \{[\s\S]*?\r?\n\}/);
    if (found) plainTitle = vm.runInNewContext('(' + found[0] + ')');
}
const decode = (s) => s.replace(/&#(\d+);/g, (m, d) => String.fromCodePoint(Number(d)));
const decodeHtml = (s) => decode(s).replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
console.log(ctx.arrNews.length);
for (const a of ctx.arrNews) {
    let line = decode(a.title) + '|' + a.img + '|' + a.ico + '|' + a.memo;
    if (process.argv[3]) {
        const html = plainTitle ? plainTitle(a.title) : a.title;
        line += '|' + (/</.test(html) ? 'markup' : 'text') + '|' + decodeHtml(html);
    }
    console.log(line);
}
