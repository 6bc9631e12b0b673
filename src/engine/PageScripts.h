#pragma once

// The scripts the browser runs in the page to read and move it. Each returns plain values
// (objects, strings, numbers) that the engine hands back as QVariant.

#include <QString>

namespace quorrel::scripts {

// A JavaScript string literal holding text.
QString Literal(const QString &text);

// Each element below is the first in document order whose id or name is the given one.
// {doc: bool, found: bool}: whether the document has an element with this id or name.
QString FindElement(const QString &name);
// {found: bool, value: string}: the element's innerHTML.
QString ElementHtml(const QString &name);
// {found: bool, value: string}: the element's inline style.display.
QString ElementDisplay(const QString &name);
// The document element's innerHTML, or null.
QString DocumentHtml();
// The number of elements in the document, or -1.
QString DocumentSize();
// Scrolls the document to its bottom.
QString ScrollToBottom();
// The wheel-like step over the point (x, y) of the viewport; see ScrollUnderCursor.
QString ScrollUnderPoint(double x, double y, int delta);
// Adds a style sheet outside the document that takes images, videos and sounds out of the layout,
// and leaves the entries of the lists the harvest reads (album comments, topic posts) unlaid
// until they come near the view.
QString PageStyle();
// Navigation inside the same document (to a fragment): no reload.
QString NavigateInDocument(const QString &url);

} // namespace quorrel::scripts
