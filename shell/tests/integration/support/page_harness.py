"""Script pieces for test pages: call(command, args) resolves to {ok, value} or {ok, error} for
a call through the page's channel, `error` being the rejection itself (an Error object would
reach the test as {}); report(data) posts the findings to the serving test."""

HARNESS = """<script>
async function call(command, args) {
  try { return {ok: true, value: await window.orvane.invoke(command, args)}; }
  catch (e) { return {ok: false, error: e}; }
}
async function report(data) { await fetch("/report", {method: "POST", body: JSON.stringify(data)}); }
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
</script>"""


def page(body):
    return "<!doctype html><html><head><meta charset=utf-8>" + HARNESS + "</head><body>" + body + "</body></html>"
