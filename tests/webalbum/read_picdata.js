// Runs an album's picdata.js and prints its picture table, decoded, one title per line.
const fs = require('fs');
const vm = require('vm');
const ctx = {};
vm.createContext(ctx);
vm.runInContext(fs.readFileSync(process.argv[2], 'utf8'), ctx);
const decode = (s) => s.replace(/&#(\d+);/g, (m, d) => String.fromCodePoint(Number(d)))
                       .replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&');
console.log(ctx.arrNews.length);
for (const a of ctx.arrNews) console.log(decode(a.title) + '|' + a.img + '|' + a.ico + '|' + a.memo);
