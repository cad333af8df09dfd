// The style sheet and the script that every HTML page carries inline (see
// html_writer.h). The script only adds the filter box: the page is complete
// and readable without it. The colours of added, removed and changed lines are
// blue, vermilion and yellow, which readers with any common colour-vision
// deficiency tell apart; each is also marked by a sign and a word.
#include "html_assets.h"

namespace kdsreport::html {

// The style sheet that begin_page inlines into every page. The --add, --del and --chg colours
// serve both the tr.added, tr.removed and tr.changed rows and the ins and del marks inside cells.
// The filter bar, the section headings and the table headings are sticky, so the offsets are
// stacked: without the script a thead cell sits 2.2rem down, under the h2. Once SCRIPT adds the js
// class and shows the filter bar, the h2 moves to 2.9rem and the thead cell to 5.1rem. Below 50rem
// the two-column layout and the sticky table headings are dropped. Printing hides the contents,
// the filter and .noprint, and repeats each thead on every page.
const char *const STYLE = R"css(
:root{--fg:#1b1b1b;--bg:#fff;--muted:#5a5a5a;--line:#d5d8dc;--head:#eef1f5;
--add:#0072b2;--add-bg:#dcecf8;--del:#b34700;--del-bg:#fbe4d6;--chg:#6b5600;--chg-bg:#fbf3c8}
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%}
body{margin:0;font:15px/1.4 system-ui,-apple-system,"Segoe UI",sans-serif;color:var(--fg);
background:var(--bg);overflow-wrap:break-word}
a{color:#0b57a4}
header.page{padding:.8rem 1rem .6rem;border-bottom:1px solid var(--line)}
h1{font-size:1.35rem;margin:0 0 .4rem}
dl.meta{display:grid;grid-template-columns:max-content minmax(0,1fr);gap:.1rem 1rem;margin:0}
dl.meta dt{color:var(--muted)}dl.meta dd{margin:0}
.layout{display:grid;grid-template-columns:minmax(13rem,19rem) minmax(0,1fr)}
nav.toc{position:sticky;top:0;align-self:start;max-height:100vh;overflow:auto;
padding:.5rem 1rem;border-right:1px solid var(--line);font-size:.88rem}
nav.toc h2{position:static;border:0;font-size:1rem}
nav.toc ol{list-style:none;padding:0;margin:0}nav.toc li{margin:.2rem 0}
main{padding:0 1rem 2rem;min-width:0}
.filter{position:sticky;top:0;z-index:3;background:var(--bg);padding:.5rem 0;border-bottom:1px solid var(--line)}
.filter input{font:inherit;padding:.25rem .4rem;width:min(24rem,100%)}
.filter output{margin-left:.6rem;color:var(--muted)}
section{margin:1rem 0 1.4rem}
h2{position:sticky;top:0;z-index:2;background:var(--bg);margin:0;padding:.35rem 0;
font-size:1.08rem;border-bottom:2px solid var(--line)}
.js h2{top:2.9rem}
.cp{font-family:ui-monospace,"DejaVu Sans Mono",monospace;color:var(--muted);margin-right:.45em;white-space:nowrap}
.tid{color:var(--muted);font-style:italic}
table{border-collapse:collapse;margin:.4rem 0}
th,td{padding:.15rem .55rem;border-bottom:1px solid var(--line);text-align:left;vertical-align:top}
thead th{position:sticky;top:2.2rem;z-index:1;background:var(--head);font-weight:600}
.js thead th{top:5.1rem}
tbody th{font-weight:normal}
.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.v{white-space:pre-wrap}
.shelf svg{max-width:100%;height:auto;display:block}
.shelf .slot rect{fill:#f4f6f9;stroke:#6b7785;stroke-width:1.5}
.shelf .slot.board rect{fill:#dcecf8;stroke:#0072b2}
.shelf a:focus rect,.shelf a:hover rect{stroke-width:3}
.shelf text{font:12px system-ui,sans-serif;fill:#1b1b1b}
.slots{display:flex;flex-wrap:wrap;gap:.3rem 1.5rem;font-size:.9rem}
.slots div{min-width:12rem}
.slots ul{margin:.2rem 0;padding-left:1.1rem}
.sign{font-weight:700;white-space:nowrap}
tr.added{background:var(--add-bg)}tr.added .sign{color:var(--add)}
tr.removed{background:var(--del-bg)}tr.removed .sign{color:var(--del)}
tr.changed{background:var(--chg-bg)}tr.changed .sign{color:var(--chg)}
del{background:var(--del-bg);color:#7a2e00;text-decoration:line-through}
ins{background:var(--add-bg);color:#004a75;text-decoration:none;font-weight:600}
.c{margin-right:.9em}
.none{color:var(--muted);white-space:nowrap}
details.ctx{margin:.3rem 0 .8rem}details.ctx summary{cursor:pointer;color:#0b57a4}
.counts{display:flex;flex-wrap:wrap;gap:.4rem 1.2rem;margin:.5rem 0}
pre{white-space:pre-wrap}
@media (max-width:50rem){
.layout{display:block}
nav.toc{position:static;max-height:none;border-right:0;border-bottom:1px solid var(--line)}
.tw{overflow-x:auto}
thead th{position:static}
}
@page{size:A4;margin:12mm}
@media print{
body{font-size:9.5pt}
nav.toc,.filter,.noprint{display:none!important}
.layout{display:block}
h2,thead th{position:static}
.tw{overflow:visible}
thead{display:table-header-group}
tr{break-inside:avoid}
h2{break-after:avoid}
a{color:inherit;text-decoration:none}
}
)css";

// Narrows the page to the lines whose text holds the word or code path typed
// in the filter box; a section whose heading holds it shows all its lines.
const char *const SCRIPT = R"js(
(function(){
var box=document.getElementById('filter');
if(!box)return;
document.documentElement.className+=' js';
box.hidden=false;
var q=document.getElementById('q'),shown=document.getElementById('shown');
var rows=[].slice.call(document.querySelectorAll('main tr[data-line]'));
var texts=rows.map(function(r){return r.textContent.toLowerCase();});
var parts=[].slice.call(document.querySelectorAll('main section'));
var heads=parts.map(function(s){var h=s.querySelector('h2');return h?h.textContent.toLowerCase():'';});
var blocks=[].slice.call(document.querySelectorAll('main .tw,main details.ctx'));
function apply(){
var w=q.value.trim().toLowerCase(),i;
for(i=0;i<rows.length;i++)rows[i].hidden=w!==''&&texts[i].indexOf(w)<0;
for(i=0;i<parts.length;i++)if(w!==''&&heads[i].indexOf(w)>=0)
[].forEach.call(parts[i].querySelectorAll('tr[data-line]'),function(r){r.hidden=false;});
blocks.forEach(function(b){b.hidden=w!==''&&!b.querySelector('tr[data-line]:not([hidden])');});
parts.forEach(function(s){s.hidden=w!==''&&!s.querySelector('tr[data-line]:not([hidden])');});
var n=0;for(i=0;i<rows.length;i++)if(!rows[i].hidden)n++;
shown.textContent=w===''?'':n+' / '+rows.length;
}
q.addEventListener('input',apply);
if(q.value)apply();
})();
)js";

} // namespace kdsreport::html
