#!/usr/bin/env python3
"""Opens the HTML pages of kdsreport in headless Chromium and checks what a
person would see. It drives the browser over the DevTools protocol through a
pipe (--remote-debugging-pipe: no port, no network), with the Python standard
library alone.

  browser_check.py [--chromium PATH] [--shots DIR] [--pdf DIR] PAGE_SPEC...

A PAGE_SPEC is NAME=PATH followed by options for that page, separated by
commas: records=FILE.jsonl (the records the page was made from: line and board
counts are checked against them), filter=WORD (a word to type into the filter
box; repeatable), pdf-header=TEXT:ROW-REGEX (each page of the printed PDF
that shows a row matching ROW-REGEX shows the table heading TEXT too),
first-paint=MS (the first paint must come within MS milliseconds),
fault=TEXT (the page is broken on purpose: it passes when a check whose name
holds TEXT fails, and the other checks are not counted).

Checks on every page: each link within the page leads to an element; no
request leaves the page and no attribute or style names an outside URL; the
console shows no error; without scripts every line is there; the filter
hides and shows the right lines; at a phone and a desktop width nothing is
wider than the page (screenshots go to --shots). Prints one line per check
and "N passed, N failed" at the end; exits 1 when a check failed.
"""
import base64
import fcntl
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--disable-default-apps", "--disable-extensions", "--mute-audio",
         "--hide-scrollbars", "--remote-debugging-pipe"]
WIDTHS = {"phone": (390, 844, True), "desktop": (1280, 900, False)}
TIMEOUT = 30.0


class Browser:
    """Headless Chromium with one page, spoken to over the DevTools pipe."""

    def __init__(self, chromium):
        self.profile = tempfile.mkdtemp(prefix="kds-chromium-")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The browser reads commands on descriptor 3 and answers on 4.
        high_r = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
        high_w = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
        os.close(to_browser_r)
        os.close(from_browser_w)

        def place_pipes():
            os.dup2(high_r, 3)
            os.dup2(high_w, 4)

        self.process = subprocess.Popen(
            [chromium] + FLAGS + ["--user-data-dir=" + self.profile, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=place_pipes, close_fds=False)
        os.close(high_r)
        os.close(high_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for fd in (self.to_browser, self.from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from the browser")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if ready:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise RuntimeError("the browser closed its pipe")
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=TIMEOUT):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            if "method" in answer:
                self.events.append(answer)

    def wait_for(self, method, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            for k, event in enumerate(self.events):
                if event["method"] == method:
                    # The others stay: the checks read what came before.
                    return self.events.pop(k)
            self.events.append(self._read_message(deadline))

    def open_page(self):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.call("Target.attachToTarget",
                             {"targetId": target["targetId"], "flatten": True}, session=False)
        self.session = attached["sessionId"]
        for domain in ("Page", "Runtime", "Network", "Log"):
            self.call(domain + ".enable")
        # A first page starts the renderer, so that the first paint measured
        # is the page's own.
        self.navigate("data:text/html,<p>start</p>")

    def navigate(self, url):
        self.events = []
        self.call("Page.navigate", {"url": url})
        self.wait_for("Page.loadEventFired")

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError("script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def viewport(self, width, height, mobile):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0
        self.fault = None  # a page broken on purpose: the checks it must fail
        self.caught = []

    def expect_fault(self, fault):
        self.fault = fault
        self.caught = []

    def fault_caught(self, page):
        fault, self.fault = self.fault, None
        self.check(page, "a page broken on purpose fails the check of %r" % fault, bool(self.caught),
                   "no such check failed")

    def check(self, page, what, ok, detail=""):
        if self.fault is not None:
            if not ok and self.fault in what:
                self.caught.append(what)
                print("ok: %s: caught: %s%s" % (page, what, (": " + detail) if detail else ""))
            return
        if ok:
            self.passed += 1
            print("ok: %s: %s" % (page, what))
        else:
            self.failed += 1
            print("FAIL: %s: %s%s" % (page, what, (": " + detail) if detail else ""))


# Every in-page link and the element it names; every attribute or style that
# names something outside the page.
LINKS_JS = r"""(() => {
  const broken = [];
  let count = 0;
  for (const a of document.querySelectorAll('a[href]')) {
    const href = a.getAttribute('href');
    if (!href.startsWith('#')) continue;
    count++;
    if (!document.getElementById(decodeURIComponent(href.slice(1)))) broken.push(href);
  }
  return {count, broken};
})()"""

OUTSIDE_JS = r"""(() => {
  const found = [];
  const outside = /^\s*(https?:|ftp:|wss?:|\/\/)/i;
  for (const el of document.querySelectorAll('*')) {
    for (const at of el.attributes) {
      if (/^(href|src|srcset|action|formaction|poster|data|xlink:href|background|ping|cite|manifest)$/i
              .test(at.name) && outside.test(at.value)) found.push(el.tagName + ' ' + at.name + '=' + at.value);
      if (at.name === 'style' && /url\(|@import/i.test(at.value)) found.push(el.tagName + ' style');
    }
  }
  for (const s of document.querySelectorAll('style'))
    if (/url\(|@import/i.test(s.textContent)) found.push('style sheet loads something');
  for (const s of document.querySelectorAll('script[src],link[href],iframe,object,embed,img,video,audio'))
    found.push(s.tagName);
  return found;
})()"""

ROWS_JS = r"""(() => [...document.querySelectorAll('main tr[data-line]')].map(r => ({
  line: r.dataset.line, text: r.textContent.toLowerCase(),
  section: (r.closest('section') && r.closest('section').querySelector('h2'))
           ? r.closest('section').querySelector('h2').textContent.toLowerCase() : ''})))()"""

VISIBLE_JS = r"""(() => [...document.querySelectorAll('main tr[data-line]')]
  .filter(r => r.getClientRects().length > 0).map(r => r.dataset.line))()"""


# The first contentful paint, waited for (a headless browser paints when a
# frame is asked for).
FIRST_PAINT_JS = r"""new Promise(done => {
  const seen = performance.getEntriesByName('first-contentful-paint')[0];
  if (seen) return done(seen.startTime);
  new PerformanceObserver(list => {
    const e = list.getEntriesByName('first-contentful-paint')[0];
    if (e) done(e.startTime);
  }).observe({type: 'paint', buffered: true});
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(-1), 3000)));
})"""


def read_records(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def check_page(browser, checks, name, path, options, shots, pdf_dir):
    url = "file://" + os.path.abspath(path)
    records = read_records(options["records"]) if "records" in options else None

    # Loading: requests, console errors, first paint.
    browser.call("Emulation.setScriptExecutionDisabled", {"value": False})
    browser.viewport(*WIDTHS["desktop"])
    started = time.monotonic()
    browser.navigate(url)
    load_ms = (time.monotonic() - started) * 1000
    events = list(browser.events)
    paint = browser.evaluate(FIRST_PAINT_JS)
    print("info: %s: loaded in %.0f ms, first contentful paint at %.0f ms" % (name, load_ms, paint))
    if "first-paint" in options:
        # The best of three loads: a busy machine delays single ones.
        limit = float(options["first-paint"])
        best = paint if paint >= 0 else float("inf")
        for _ in range(2):
            if best <= limit:
                break
            browser.navigate(url)
            again = browser.evaluate(FIRST_PAINT_JS)
            if again >= 0:
                best = min(best, again)
        checks.check(name, "first paint within %.0f ms (best of up to three loads)" % limit,
                     best <= limit, "%.0f ms" % best)
        browser.navigate(url)
    browser.evaluate("new Promise(r => setTimeout(r, 100))")
    events += browser.events
    # Requests: counted with the page's Content-Security-Policy set aside, so
    # that what the page itself would ask for shows, and with the network
    # blocked, so that nothing goes out.
    browser.call("Page.setBypassCSP", {"enabled": True})
    browser.call("Network.setBlockedURLs",
                 {"urls": ["http://*", "https://*", "ws://*", "wss://*", "ftp://*"]})
    browser.navigate(url)
    browser.evaluate("new Promise(r => setTimeout(r, 200))")
    requests = [e["params"]["request"]["url"] for e in browser.events
                if e["method"] == "Network.requestWillBeSent"
                and e["params"]["request"]["url"] != url
                and not e["params"]["request"]["url"].startswith("data:")]
    checks.check(name, "no request leaves the page", not requests, ", ".join(requests[:5]))
    browser.call("Page.setBypassCSP", {"enabled": False})
    errors = [e["params"]["entry"]["text"] for e in events
              if e["method"] == "Log.entryAdded" and e["params"]["entry"]["level"] == "error"]
    errors += [str(e["params"]["args"][:1]) for e in events
               if e["method"] == "Runtime.consoleAPICalled" and e["params"]["type"] in ("error", "assert")]
    errors += [e["params"]["exceptionDetails"].get("text", "") + " " +
               str(e["params"]["exceptionDetails"].get("exception", {}).get("description", ""))
               for e in events if e["method"] == "Runtime.exceptionThrown"]
    checks.check(name, "no error in the console", not errors, "; ".join(errors[:3]))
    outside = browser.evaluate(OUTSIDE_JS)
    checks.check(name, "nothing names an outside URL", not outside, "; ".join(outside[:5]))

    links = browser.evaluate(LINKS_JS)
    checks.check(name, "%d links within the page lead to an element" % links["count"],
                 links["count"] > 0 and not links["broken"], "broken: " + " ".join(links["broken"][:5]))

    rows = browser.evaluate(ROWS_JS)
    if records is not None:
        expected = [str(r["line"]) for r in records
                    if r.get("record") == "line" and r.get("kind") in ("row",)]
        shown = [r["line"] for r in rows]
        checks.check(name, "every row of the records is on the page, in order (%d)" % len(expected),
                     shown == expected, "%d on the page" % len(shown))
        boards = sum(1 for r in records if r.get("record") == "line" and r.get("item") == 292
                     and r.get("kind") == "row")
        slots = browser.evaluate("document.querySelectorAll('svg .slot.board').length")
        checks.check(name, "the shelf draws a board for each of the %d rows of the board section"
                     % boards, slots == boards, "%s drawn" % slots)

    # The filter: each word shows exactly the lines that hold it (or the
    # lines of a section whose heading holds it); an empty box shows all.
    for word in options.get("filter", []):
        w = word.lower()
        want = sorted((r["line"] for r in rows if w in r["text"] or w in r["section"]), key=int)
        browser.evaluate("(() => { const q = document.getElementById('q'); q.focus(); q.select(); })()")
        browser.call("Input.insertText", {"text": word})
        got = sorted(browser.evaluate(VISIBLE_JS), key=int)
        checks.check(name, "the filter %r shows its %d lines" % (word, len(want)),
                     got == want and len(want) < len(rows),
                     "shows %d: %s" % (len(got), " ".join(got[:8])))
        browser.evaluate("(() => { const q = document.getElementById('q'); q.value = ''; "
                         "q.dispatchEvent(new Event('input')); })()")
        got = browser.evaluate(VISIBLE_JS)
        checks.check(name, "the emptied filter shows every line again", len(got) == len(rows),
                     "%d of %d" % (len(got), len(rows)))

    # Widths: nothing wider than the page; a screenshot of each.
    for label, (width, height, mobile) in WIDTHS.items():
        browser.viewport(width, height, mobile)
        browser.navigate(url)
        over = browser.evaluate(
            "(() => { const w = document.documentElement.clientWidth; return "
            "[...document.querySelectorAll('body *')].filter(e => { const r = e.getBoundingClientRect(); "
            "return r.right > w + 1 && !e.closest('.tw'); }).slice(0, 5).map(e => e.tagName + '.' + "
            "e.className + ' ' + Math.round(e.getBoundingClientRect().right)); })()")
        scroll = browser.evaluate("document.documentElement.scrollWidth")
        checks.check(name, "nothing overflows the width at %s width (%d px)" % (label, width),
                     scroll <= width and not over, "scroll width %s; %s" % (scroll, "; ".join(over)))
        if shots:
            shot = browser.call("Page.captureScreenshot", {"format": "png"})
            with open(os.path.join(shots, "%s-%s.png" % (name, label)), "wb") as f:
                f.write(base64.b64decode(shot["data"]))
    browser.viewport(*WIDTHS["desktop"])

    # Without scripts: every line there and none hidden.
    browser.call("Emulation.setScriptExecutionDisabled", {"value": True})
    browser.navigate(url)
    document = browser.call("DOM.getDocument", {"depth": 0})
    root = document["root"]["nodeId"]
    all_rows = browser.call("DOM.querySelectorAll", {"nodeId": root, "selector": "main tr[data-line]"})
    hidden = browser.call("DOM.querySelectorAll",
                          {"nodeId": root, "selector": "main [hidden]:not(#filter)"})
    want = len(rows) if records is None else len(
        [r for r in records if r.get("record") == "line" and r.get("kind") == "row"])
    checks.check(name, "without scripts all %d lines are there and none is hidden" % want,
                 len(all_rows["nodeIds"]) == want and not hidden["nodeIds"],
                 "%d lines, %d hidden" % (len(all_rows["nodeIds"]), len(hidden["nodeIds"])))
    browser.call("Emulation.setScriptExecutionDisabled", {"value": False})

    # Printing: A4, the table's heading on every page that shows its rows.
    if "pdf-header" in options:
        heading, pattern = options["pdf-header"].split(":", 1)
        browser.navigate(url)
        pdf = browser.call("Page.printToPDF", {"preferCSSPageSize": True}, timeout=60)
        data = base64.b64decode(pdf["data"])
        pdf_path = os.path.join(pdf_dir, name + ".pdf")
        with open(pdf_path, "wb") as f:
            f.write(data)
        pages = subprocess.run(["pdftotext", "-layout", pdf_path, "-"], capture_output=True,
                               text=True, check=True).stdout.split("\f")
        row = re.compile(pattern, re.M)
        with_rows = [k + 1 for k, text in enumerate(pages) if row.search(text)]
        missing = [k for k in with_rows if heading not in pages[k - 1]]
        checks.check(name, "printed: the heading %r on each of the %d pages with its rows"
                     % (heading, len(with_rows)), len(with_rows) > 1 and not missing,
                     "missing on pages %s" % missing)
        size = subprocess.run(["pdfinfo", pdf_path], capture_output=True, text=True).stdout
        checks.check(name, "printed on A4", re.search(r"Page size:\s+59[45]", size) is not None,
                     size.strip().splitlines()[-1] if size else "")


def parse_spec(spec):
    parts = spec.split(",")
    name, path = parts[0].split("=", 1)
    options = {"filter": []}
    for part in parts[1:]:
        key, value = part.split("=", 1)
        if key == "filter":
            options["filter"].append(value)
        else:
            options[key] = value
    return name, path, options


def main(argv):
    chromium, shots, pdf_dir, specs = "/usr/bin/chromium", None, None, []
    args = argv[1:]
    while args:
        if args[0] == "--chromium":
            chromium, args = args[1], args[2:]
        elif args[0] == "--shots":
            shots, args = args[1], args[2:]
        elif args[0] == "--pdf":
            pdf_dir, args = args[1], args[2:]
        else:
            specs.append(args[0])
            args = args[1:]
    if not specs:
        sys.exit(__doc__)
    own_pdf_dir = pdf_dir is None
    if own_pdf_dir:
        pdf_dir = tempfile.mkdtemp(prefix="kds-pdf-")
    for d in (shots, pdf_dir):
        if d:
            os.makedirs(d, exist_ok=True)
    checks = Checks()
    browser = Browser(chromium)
    try:
        browser.open_page()
        for spec in specs:
            name, path, options = parse_spec(spec)
            if "fault" in options:
                checks.expect_fault(options["fault"])
            check_page(browser, checks, name, path, options, shots, pdf_dir)
            if "fault" in options:
                checks.fault_caught(name)
    finally:
        browser.close()
        if own_pdf_dir:
            shutil.rmtree(pdf_dir, ignore_errors=True)
    print("%d passed, %d failed" % (checks.passed, checks.failed))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
