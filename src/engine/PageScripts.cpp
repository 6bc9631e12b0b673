#include "engine/PageScripts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quorrel::scripts {
namespace {

// The first element in document order whose id or name equals n: the first with the id and
// the first with the name, whichever comes earlier (an element comes before those inside it).
const char kFind[] = "function quorrelFind(n) {"
                     "  var byId = document.getElementById(n), byName = document.getElementsByName(n)[0] || null;"
                     "  if (!byId || !byName) return byId || byName;"
                     "  return byName.compareDocumentPosition(byId) & Node.DOCUMENT_POSITION_PRECEDING ? byId : byName;"
                     "}";

QString withFind(const QString &body) { return QString::fromLatin1(kFind) + body; }

} // namespace

QString Literal(const QString &text) {
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // "[...]" -> "..."
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString FindElement(const QString &name) {
    return withFind(QStringLiteral("(function(n) {"
                                   "  if (!document.documentElement) return {doc: false, found: false};"
                                   "  return {doc: true, found: quorrelFind(n) !== null};"
                                   "})(%1)")
                        .arg(Literal(name)));
}

QString ElementHtml(const QString &name) {
    return withFind(QStringLiteral("(function(n) {"
                                   "  var e = quorrelFind(n);"
                                   "  return e ? {found: true, value: e.innerHTML} : {found: false, value: ''};"
                                   "})(%1)")
                        .arg(Literal(name)));
}

QString ElementDisplay(const QString &name) {
    return withFind(
        QStringLiteral("(function(n) {"
                       "  var e = quorrelFind(n);"
                       "  return e ? {found: true, value: e.style ? e.style.display : ''} : {found: false, value: ''};"
                       "})(%1)")
            .arg(Literal(name)));
}

QString DocumentHtml() {
    return QStringLiteral("document.documentElement ? document.documentElement.innerHTML : null");
}

QString DocumentSize() { return QStringLiteral("document.getElementsByTagName('*').length"); }

QString ScrollToBottom() {
    return QStringLiteral("(function() {"
                          "  var s = document.scrollingElement || document.documentElement;"
                          "  if (s) s.scrollTop = s.scrollHeight;"
                          "  return true;"
                          "})()");
}

QString ScrollUnderPoint(double x, double y, int delta) {
    // The search ends at the top with the document's scrolling element (the root in standards
    // mode, the body in quirks mode), which is what moves the page. Its offsetHeight is the
    // height of its content, not of the part in view; clientHeight is the viewport's height
    // there, so the stops at top and bottom hold for it too.
    return QStringLiteral("(function(x, y, delta) {"
                          "  var c = document.elementFromPoint(x, y);"
                          "  if (!c) return false;"
                          "  var root = document.scrollingElement;"
                          "  function shown(e) { return e === root ? e.clientHeight : e.offsetHeight; }"
                          "  function canMove(e) {"
                          "    if (delta > 0) return e.scrollTop + shown(e) < e.scrollHeight;"
                          "    if (delta < 0) return e.scrollTop > 0;"
                          "    return true;"
                          "  }"
                          "  for (;;) {"
                          "    var overflow = getComputedStyle(c).overflowY;"
                          "    if ((overflow === 'scroll' || overflow === 'auto') && canMove(c)) break;"
                          "    var parent = c.parentElement;"
                          "    if (!parent) { c = root || c; break; }"
                          "    var active = document.activeElement;"
                          "    if (active && active.tagName === 'SELECT') {"
                          "      c = active;"
                          "      var i = active.selectedIndex, n = active.length;"
                          "      if (delta > 0) active.selectedIndex = i + 3 < n ? i + 3 : n - 1;"
                          "      else active.selectedIndex = i - 3 >= 0 ? i - 3 : 0;"
                          "      break;"
                          "    }"
                          "    c = parent;"
                          "  }"
                          "  var top = c.scrollTop, room = c.scrollHeight - shown(c), step = 0;"
                          "  if (delta > 0) step = room > top + delta ? delta : room - top;"
                          "  else if (delta < 0) step = top + delta > 0 ? delta : -top;"
                          "  step = (step << 16) >> 16;"
                          "  c.scrollTop = top + step;"
                          "  return true;"
                          "})(%1, %2, %3)")
        .arg(x)
        .arg(y)
        .arg(delta);
}

QString PageStyle() {
    // Laid out, every entry of a long list keeps its styles, boxes and shaped text: most of what
    // a page of 1,000 comments costs. The harvest reads the entries' markup, which needs no
    // layout; an entry near the view is laid out as before, and one that is not keeps the height
    // it had (or a comment's usual height), so the page scrolls and loads more as it did.
    return QStringLiteral("(function() {"
                          "  if (!document.adoptedStyleSheets || !window.CSSStyleSheet) return;"
                          "  var sheet = new CSSStyleSheet();"
                          "  sheet.replaceSync('img, video, audio { display: none !important; }'"
                          "    + ' #photos_container > *, #bt_rows > * { content-visibility: auto;'"
                          "    + ' contain-intrinsic-size: 72px; contain-intrinsic-size: auto 72px; }');"
                          "  document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);"
                          "})()");
}

QString NavigateInDocument(const QString &url) { return QStringLiteral("location.href = %1; true").arg(Literal(url)); }

} // namespace quorrel::scripts
