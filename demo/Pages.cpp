/*
 * Builds every HTML page of the demo site from the data in community_. Each body is wrapped by
 * page(), which adds the shared style and script and puts any page script last. List pages render
 * their first portion through items(), which picks an element builder by list kind and entry
 * markup. They also embed kListScript, primed with the offset that follows that portion. The
 * script then fetches later portions, which portion() renders through the same items(), starting
 * at the offset it is given. Element builders place ids, classes and addresses in fixed orders, as
 * the comments above them state.
 */
#include "Pages.h"

#include "Markup.h"

#include <algorithm>

namespace demo {
namespace {

// page() inlines this into the head of every page it builds; redesignedCommunity uses none of it.
const char kStyle[] = R"(body{font-family:sans-serif;font-size:13px;margin:8px}
.module,.photos_album_row,.blst_row,.pv_comment,.bp_post{border-bottom:1px solid #ddd;padding:6px 0}
.photos_album_row,.blst_row{min-height:48px}.pv_comment,.bp_post{min-height:72px}
.fl_l{float:left}.fl_r{float:right}.clear_fix::after{content:"";display:block;clear:both}
.show_more{display:block;padding:10px;text-align:center;background:#eef;cursor:pointer}
.label{width:120px;color:#777}img{width:50px;height:50px;background:#ccd})";

// Page functions every page has: links call nav.go, the album list page replaces
// photos.loadAlbums with its own loader.
const char kCommonScript[] = R"(var nav = {go: function () { return true; }};
var photos = {loadAlbums: function () {}};)";

// A long list shows its first portion; the rest comes from the server one portion at a time
// whenever the load-more element is in view: when an observer or a scroll reports it, when the
// page is navigated to the element's fragment again (that scrolls it into view without a
// reload), when it is clicked, or when the page's loader is called. Once the server says the list
// is complete the element gets the inline display "none", and not before.
const char kListScript[] = R"(function demoList(cfg) {
  var more = document.getElementById(cfg.more);
  var busy = false, done = !more || more.style.display == "none";
  function inView() {
    if (!more || done) return false;
    var r = more.getBoundingClientRect();
    var h = window.innerHeight || document.documentElement.clientHeight;
    return r.bottom >= 0 && r.top <= h;
  }
  function load() {
    if (busy || done) return;
    busy = true;
    var x = new XMLHttpRequest();
    x.open("GET", "/_demo/portion?list=" + cfg.list + "&item=" + encodeURIComponent(cfg.item) +
      "&offset=" + cfg.offset);
    x.onload = function () {
      busy = false;
      if (x.status != 200) { setTimeout(nudge, 2000); return; }
      var p = JSON.parse(x.responseText);
      document.getElementById(cfg.container).insertAdjacentHTML("beforeend", p.html);
      cfg.offset = p.next;
      if (p.done) { done = true; more.style.display = "none"; }
      else nudge();
    };
    x.onerror = function () { busy = false; setTimeout(nudge, 2000); };
    x.send();
  }
  function nudge() { if (inView()) load(); }
  if (more) {
    more.onclick = function () { load(); return false; };
    if (window.IntersectionObserver)
      new IntersectionObserver(function (entries) {
        for (var i = 0; i < entries.length; i++) if (entries[i].isIntersecting) load();
      }).observe(more);
  }
  window.addEventListener("scroll", nudge, true);
  window.addEventListener("hashchange", function () { setTimeout(nudge, 0); });
  if (window.navigation && navigation.addEventListener)
    navigation.addEventListener("navigate", function () { setTimeout(nudge, 0); });
  return {load: load};
})";

// Names for each list kind: the container's id is where the script inserts fetched portions, and
// loadMore is the id of the element the script watches. An empty heading leaves the page title to
// listPage.
struct ListShape {
    const char *container;
    const char *containerClass;
    const char *loadMore;
    const char *moreText;
    const char *heading;
};

ListShape shapeOf(ListKind kind) {
    switch (kind) {
    case ListKind::Albums:
        return {"photos_albums_container", "photos_albums", "albums_load_more", "Показать больше альбомов",
                "Фотоальбомы сообщества"};
    case ListKind::Board:
        return {"blst_cont", "blst_cont", "blst_load_more", "Показать больше тем", "Обсуждения"};
    case ListKind::Comments:
        return {"photos_container", "pv_comments", "photos_load_more", "Показать больше комментариев",
                "Комментарии к фотографиям альбома"};
    case ListKind::Posts:
        return {"bt_rows", "bt_rows", "bt_load_more", "Показать больше сообщений", ""};
    }
    return {};
}

// titleText and body go in unescaped, so callers must escape them. The page script follows the
// body so that the elements demoList looks up by id already exist when it runs.
std::string page(const std::string &titleText, const std::string &body, const std::string &script = {}) {
    std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + titleText + "</title>\n<style>" +
                      kStyle + "</style>\n<script>" + kCommonScript +
                      "</script></head>\n<body>\n<div id=\"page_header\"><a class=\"top_home_link\" "
                      "href=\"/\">Демо-сайт</a></div>\n<div id=\"page_body\">\n" +
                      body + "</div>\n";
    if (!script.empty())
        out += "<script>" + script + "</script>\n";
    return out + "</body></html>\n";
}

// Russian plural forms: when the last two digits are 11 to 14 the many form is used; otherwise the
// last digit decides. For example, 21 takes one, 23 takes few, and 25 and 112 take many.
std::string countText(int n, const char *one, const char *few, const char *many) {
    const int tens = n % 100, units = n % 10;
    const char *word = (tens >= 11 && tens <= 14) ? many : units == 1 ? one : (units >= 2 && units <= 4) ? few : many;
    return std::to_string(n) + " " + word;
}

} // namespace

// The script sends these names as its list parameter, and listKindFrom maps them back to a kind.
const char *listName(ListKind kind) {
    switch (kind) {
    case ListKind::Albums:
        return "albums";
    case ListKind::Board:
        return "board";
    case ListKind::Comments:
        return "comments";
    case ListKind::Posts:
        return "posts";
    }
    return "";
}

// kind is left untouched when no name matches.
bool listKindFrom(const std::string &name, ListKind &kind) {
    for (ListKind k : {ListKind::Albums, ListKind::Board, ListKind::Comments, ListKind::Posts})
        if (name == listName(k)) {
            kind = k;
            return true;
        }
    return false;
}

// The group name goes into the address unescaped; only the title is escaped.
std::string Pages::index() const {
    const std::string &name = community_.options().groupName;
    return page("Демо-сайт", "<p>Сообщество: <a href=\"/" + name + "\">" + escapeText(community_.title()) +
                                 "</a></p>\n"
                                 "<p><a href=\"/_demo/catalogue\">Каталог (JSON)</a></p>\n");
}

// The column div opened below stays open through both blocks and is closed only in the final
// page() call.
std::string Pages::community(const Viewer &viewer) const {
    const SiteOptions &o = community_.options();
    // An event's page is a group's page in all the program reads.
    const bool publicPage = o.variant == GroupVariant::Public;
    const std::string prefix = publicPage ? "public_" : "group_";
    const std::string &owner = community_.owner();
    // The community's column: what every community page carries, blocks or not.
    std::string body = "<div id=\"" + prefix + "wide\" class=\"wide_column\">\n<h1 class=\"page_name\">" +
                       escapeText(community_.title()) + "</h1>\n";
    // A closed community shows its blocks only to a signed-in viewer; otherwise only the notice
    // follows the title.
    const bool shown = !o.closed || viewer.signedIn;
    if (!shown)
        body += "<div class=\"group_closed\">Это закрытое сообщество. Войдите, чтобы увидеть его "
                "альбомы и обсуждения.</div>\n";
    const auto &albums = community_.albums();
    if (shown && !albums.empty()) {
        // The counter shows the full album count, though at most three albums are listed below.
        const std::string counter = " <span class=\"header_count\">" + std::to_string(albums.size()) + "</span>";
        body += "<div id=\"" + prefix + "albums\" class=\"module\">\n";
        // A group's header carries the album list's address in a hover script, a public page's in
        // an ordinary link after the click handler.
        if (!publicPage)
            body += "<a class=\"module_header\" href=\"/albums-" + owner +
                    "\"><div class=\"header_top\" onmouseover=\"this.parentNode.parentNode.href='/albums-" + owner +
                    "'\">Фотоальбомы" + counter + "</div></a>\n";
        else
            body += "<a class=\"module_header\" onclick=\"return nav.go(this, event)\" href=\"/albums-" + owner +
                    "\">Фотоальбомы" + counter + "</a>\n";
        // Only the first three albums appear here; the header links to the page with the whole
        // list.
        for (std::size_t i = 0; i < albums.size() && i < 3; ++i)
            body += "<div class=\"page_album\"><a class=\"page_album_link\" href=\"/" + albums[i].item + "\">" +
                    escapeText(albums[i].title) + "</a></div>\n";
        body += "</div>\n";
    }
    const auto &topics = community_.topics();
    if (shown && !topics.empty()) {
        // The topics header takes the hover-script form for either variant, with the board address
        // in both the href and the script.
        body += "<div id=\"" + prefix + "topics\" class=\"module\">\n<a class=\"module_header\" href=\"/board" + owner +
                "\"><div class=\"header_top\" onmouseout=\"this.parentNode.parentNode.href='/board" + owner +
                "'\">Обсуждения <span class=\"header_count\">" + std::to_string(topics.size()) + "</span></div></a>\n";
        for (std::size_t i = 0; i < topics.size() && i < 3; ++i)
            body += "<div class=\"page_topic\"><a class=\"page_topic_link\" href=\"/" + topics[i].item + "\">" +
                    escapeText(topics[i].title) + "</a></div>\n";
        body += "</div>\n";
    }
    // This extra closing tag ends the column opened at the start.
    return page(escapeText(community_.title()), body + "</div>\n");
}

// The same community as a redesigned site would show it: none of the page frame, columns or
// blocks of the markup above.
std::string Pages::redesignedCommunity() const {
    std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escapeText(community_.title()) +
                      "</title></head>\n<body>\n<div class=\"AppRoot\"><header class=\"TopNav\">Демо-сайт</header>\n"
                      "<main class=\"CommunityPage\"><h1 class=\"CommunityPage__title\">" +
                      escapeText(community_.title()) + "</h1>\n";
    // Every album and every topic gets its own section, with no three-item limit and no counter.
    for (const Album &a : community_.albums())
        out += "<section class=\"CommunityPhotos\"><a href=\"/" + a.item + "\">" + escapeText(a.title) +
               "</a></section>\n";
    for (const Topic &t : community_.topics())
        out += "<section class=\"CommunityTopics\"><a href=\"/" + t.item + "\">" + escapeText(t.title) +
               "</a></section>\n";
    return out + "</main></div>\n</body></html>\n";
}

// Reads nothing of the community; it works on any page's HTML.
std::string Pages::withCaptchaScript(const std::string &html) {
    // An ordinary page whose script only mentions a check: an anti-robot library loaded in case.
    const char script[] = "<script>var antiBot = {captcha: null, challenge: function () { return "
                          "\"captcha challenge\"; }};</script>\n";
    // The script goes just before the last "</body>", or at the very end when there is none.
    const std::size_t end = html.rfind("</body>");
    return end == std::string::npos ? html + script : html.substr(0, end) + script + html.substr(end);
}

std::string Pages::closedCommunity() const {
    return page("Закрытое сообщество",
                "<div class=\"group_closed\">Это закрытое сообщество. Войдите, чтобы увидеть эту страницу.</div>\n");
}

std::string Pages::albumList(const Viewer &viewer, bool withLoadMore) const {
    // Album and board lists take no index, so 0 is passed.
    return listPage(ListKind::Albums, 0, viewer, withLoadMore);
}

std::string Pages::board(const Viewer &viewer, bool withLoadMore) const {
    return listPage(ListKind::Board, 0, viewer, withLoadMore);
}

std::string Pages::comments(int album, const Viewer &viewer, bool withLoadMore, EntryMarkup markup) const {
    return listPage(ListKind::Comments, album, viewer, withLoadMore, markup);
}

std::string Pages::topic(int topic, const Viewer &viewer, bool withLoadMore, EntryMarkup markup) const {
    return listPage(ListKind::Posts, topic, viewer, withLoadMore, markup);
}

std::string Pages::listPage(ListKind kind, int index, const Viewer &viewer, bool withLoadMore,
                            EntryMarkup markup) const {
    const ListShape shape = shapeOf(kind);
    const int total = listLength(kind, index);
    // A page holds at most one portion. For example, with a portion of 5, seven albums give first
    // = 5 and a visible load-more element. Three albums give first = 3 and an element hidden
    // inline, which the script treats as a complete list.
    const int first = std::min(total, community_.options().portion);
    // item names the list in portion requests: the album list and the board use the owner's
    // addresses, while comments and posts use the album's or topic's own item.
    std::string item;
    std::string title = shape.heading;
    std::string body;
    switch (kind) {
    case ListKind::Albums:
        item = "albums-" + community_.owner();
        break;
    case ListKind::Board:
        item = "board" + community_.owner();
        break;
    case ListKind::Comments: {
        // index must be a valid album index here, and a valid topic index for posts below;
        // operator[] does no checking.
        const Album &a = community_.albums()[static_cast<std::size_t>(index)];
        item = a.item;
        body += "<div class=\"photos_album_header\"><a href=\"/" + a.item + "\">" + escapeText(a.title) +
                "</a></div>\n";
        break;
    }
    case ListKind::Posts: {
        const Topic &t = community_.topics()[static_cast<std::size_t>(index)];
        item = t.item;
        // The topic's title replaces the empty heading from shapeOf as the page title.
        title = escapeText(t.title);
        body += "<div class=\"bt_header\"><a id=\"bt_title\" href=\"/board" + community_.owner() + "\">" +
                escapeText(t.title) + "</a></div>\n";
        break;
    }
    }
    // Posts get no list heading; the topic header above already carries the title.
    if (kind != ListKind::Posts)
        body += "<h2 class=\"list_heading\">" + std::string(shape.heading) + "</h2>\n";
    body += "<div id=\"" + std::string(shape.container) + "\" class=\"" + shape.containerClass + "\">\n" +
            items(kind, index, 0, first, viewer.host, markup) + "</div>\n";
    // Without this element the script finds no load-more element, treats the list as complete and
    // never loads further portions.
    if (withLoadMore)
        body += "<a id=\"" + std::string(shape.loadMore) + "\" class=\"show_more\"" +
                (first >= total ? " style=\"display: none;\"" : "") + ">" + shape.moreText + "</a>\n";
    // item and the names are written into the script's string literals as they stand.
    std::string script = std::string(kListScript) + "\nvar demoLoader = demoList({list: \"" + listName(kind) +
                         "\", item: \"" + item + "\", offset: " + std::to_string(first) + ", more: \"" +
                         shape.loadMore + "\", container: \"" + shape.container + "\"});\n";
    // Only the album list page replaces the empty loader from kCommonScript, so calling
    // photos.loadAlbums there loads the next portion.
    if (kind == ListKind::Albums)
        script += "photos.loadAlbums = function () { demoLoader.load(); };\n";
    return page(title, body, script);
}

// The board's length is its number of board rows, not of topics, because each row names a topic
// index (see boardRow). Comment and post counts come from the album's and the topic's own totals.
int Pages::listLength(ListKind kind, int index) const {
    switch (kind) {
    case ListKind::Albums:
        return static_cast<int>(community_.albums().size());
    case ListKind::Board:
        return static_cast<int>(community_.boardRows().size());
    case ListKind::Comments:
        return community_.albums()[static_cast<std::size_t>(index)].comments;
    case ListKind::Posts:
        return community_.topics()[static_cast<std::size_t>(index)].posts;
    }
    return 0;
}

Portion Pages::portion(ListKind kind, int index, int offset, const std::string &host) const {
    const int total = listLength(kind, index);
    Portion p;
    // The offset is clamped to the list. For example, with seven items and a portion of 5: offset
    // 5 gives items 5 and 6, next 7 and done; offset -3 starts at 0; offset 99 gives empty html,
    // next 7 and done.
    const int from = std::clamp(offset, 0, total);
    p.next = std::min(total, from + community_.options().portion);
    // The html holds only the entries from `from` up to `next`, and next becomes the script's new
    // offset.
    p.html = items(kind, index, from, p.next, host);
    p.done = p.next >= total;
    return p;
}

std::string Pages::items(ListKind kind, int index, int from, int to, const std::string &host,
                         EntryMarkup markup) const {
    std::string out;
    // Builds entries k in [from, to); an empty range gives an empty string.
    for (int k = from; k < to; ++k) {
        // The other markups apply only to comments and posts; album and board rows always use
        // their usual elements.
        if (markup != EntryMarkup::Usual && (kind == ListKind::Comments || kind == ListKind::Posts)) {
            out += unknownEntry(kind, index, k, markup);
            continue;
        }
        switch (kind) {
        case ListKind::Albums:
            out += albumElement(k);
            break;
        case ListKind::Board:
            out += boardRow(k);
            break;
        case ListKind::Comments:
            out += commentElement(index, k, host);
            break;
        case ListKind::Posts:
            out += postElement(index, k, host);
            break;
        }
    }
    return out;
}

// The id comes first and the class right after it; the title sits in the attribute after the
// two-word class.
std::string Pages::albumElement(int album) const {
    const Album &a = community_.albums()[static_cast<std::size_t>(album)];
    // The title goes into the attribute through escapeAttribute and into the text through
    // escapeText. The counter shows the album's comment count.
    return "<div id=\"" + a.item + "\" class=\"photos_album_row\"><a class=\"photos_album_link\" href=\"/" + a.item +
           "\"><div class=\"ge_photos_album fl_l\" title=\"" + escapeAttribute(a.title) +
           "\"><div class=\"photos_album_title\">" + escapeText(a.title) +
           "</div><div class=\"photos_album_counter\">" +
           countText(a.comments, "комментарий", "комментария", "комментариев") + "</div></div></a></div>\n";
}

std::string Pages::boardRow(int row) const {
    // A board row holds a topic index, so rows can list topics in an order of their own.
    const Topic &t =
        community_.topics()[static_cast<std::size_t>(community_.boardRows()[static_cast<std::size_t>(row)])];
    // nav.go returns true in kCommonScript, so a click on the link still follows its href.
    return "<div class=\"blst_row\"><a class=\"blst_title\" onclick=\"return nav.go(this, event)\" href=\"/" + t.item +
           "\">" + escapeText(t.title) + "</a><div class=\"blst_last\">" +
           countText(t.posts, "сообщение", "сообщения", "сообщений") + "</div></div>\n";
}

std::string Pages::authorThumb(const char *cls, const User &user, const std::string &host) const {
    // An empty picture address gives a placeholder span instead of an image.
    const std::string picture = pictureAddress(user, host);
    return "<a class=\"" + std::string(cls) + "\" href=\"/" + user.link + "\">" +
           (picture.empty() ? std::string("<span class=\"no_photo\"></span>")
                            : "<img src=\"" + picture + "\" class=\"author_img\">") +
           "</a>";
}

// The photo link keeps its address last, so that the image (or the tag holding it) follows
// the address's closing quote; the author's own link is the first to begin with its address;
// the date's span is the last span, so the date runs to its own closing tag.
std::string Pages::commentElement(int album, int k, const std::string &host) const {
    const Comment c = community_.comment(album, k);
    // c.user indexes the community's users and must be in range.
    const User &u = community_.users()[static_cast<std::size_t>(c.user)];
    std::string photo;
    // The photo link's content follows the layout: an image first, an image wrapped in a span, or
    // a deleted-photo notice with no image.
    switch (c.layout) {
    case PhotoLayout::ImageFirst:
        photo = "<img src=\"" + c.photoAddress + "\" class=\"pv_photo_img\">";
        break;
    case PhotoLayout::ImageInNextTag:
        photo = "<span><img src=\"" + c.photoAddress + "\"></span>";
        break;
    case PhotoLayout::NoImage:
        photo = "<div class=\"pv_photo_deleted\">Фотография удалена</div>";
        break;
    }
    // The text and date are inserted as stored, already as HTML, while the author's name is
    // escaped.
    return "<div id=\"pv_comment-" + c.id +
           "\" class=\"pv_comment clear_fix\">"
           "<a class=\"pv_photo_thumb\" href=\"/photo-" +
           c.photoId + "\">" + photo + "</a>" + authorThumb("pv_author_thumb", u, host) +
           "\n<div class=\"pv_comment_body\"><div class=\"fl_l pv_comm\"><a href=\"/" + u.link +
           "\" onclick=\"return nav.go(this, event)\">" + escapeText(u.name) +
           "</a></div>"
           "\n<div class=\"pv_commtext\">" +
           c.textHtml +
           "</div>"
           "\n<div class=\"pv_comment_info clear_fix\"><a class=\"fl_r pv_reply\">Ответить</a><span class=\"fl_l\">" +
           c.date + "</span></div></div></div>\n";
}

std::string Pages::postElement(int topic, int k, const std::string &host) const {
    const Post p = community_.post(topic, k);
    const User &u = community_.users()[static_cast<std::size_t>(p.user)];
    const Topic &t = community_.topics()[static_cast<std::size_t>(topic)];
    // The post number is whatever follows the first underscore; for example, id "-1_42" gives
    // "42". With no underscore, find yields npos, npos + 1 wraps to 0, and the whole id is kept.
    const std::string number = p.id.substr(p.id.find('_') + 1);
    // The date links to the topic's address with the post number appended, for example "?post=42".
    return "<div id=\"post-" + p.id + "\" class=\"bp_post clear_fix\">" + authorThumb("bp_thumb", u, host) +
           "\n<div class=\"bp_info\"><div class=\"bp_author_wrap\"><a class=\"bp_author\" href=\"/" + u.link + "\">" +
           escapeText(u.name) +
           "</a></div>"
           "\n<div class=\"bp_text\">" +
           p.textHtml +
           "</div>"
           "\n<div class=\"bp_bottom clear_fix\"><div class=\"fl_l\"><a class=\"bp_date\" href=\"/" +
           t.item + "?post=" + number + "\">" + p.date +
           "</a></div><span class=\"fl_r bp_reply\">Ответить</span></div>"
           "</div></div>\n";
}

// An entry in a markup of later days: the author, text and date in tags of other names, the
// author without a link or picture; the identifier in a data attribute, or where the program
// looks for it.
std::string Pages::unknownEntry(ListKind kind, int index, int k, EntryMarkup markup) const {
    // Every kind other than Comments is read as a post, since items sends only comments and posts
    // here.
    const bool comment = kind == ListKind::Comments;
    std::string id, date, text;
    int user = 0;
    if (comment) {
        const Comment c = community_.comment(index, k);
        id = "pv_comment-" + c.id;
        date = c.date;
        text = c.textHtml;
        user = c.user;
    } else {
        const Post p = community_.post(index, k);
        id = "post-" + p.id;
        date = p.date;
        text = p.textHtml;
        user = p.user;
    }
    const User &u = community_.users()[static_cast<std::size_t>(user)];
    // UnknownFields keeps the usual id and class. The other markup moves the identifier into
    // data-entry, cut after the first hyphen. That hyphen is always the one after the prefix,
    // since neither prefix contains one, so "post--1_42" gives "-1_42".
    const std::string opening = markup == EntryMarkup::UnknownFields
                                    ? "<div id=\"" + id + "\" class=\"" + (comment ? "pv_comment" : "bp_post") +
                                          " clear_fix\">"
                                    : "<div class=\"reply_item\" data-entry=\"" + id.substr(id.find('-') + 1) + "\">";
    return opening + "<div class=\"reply_author\" data-user=\"" + u.link + "\">" + escapeText(u.name) +
           "</div>\n<div class=\"reply_text\">" + text + "</div>\n<div class=\"reply_date\">" + date + "</div></div>\n";
}

// The page title names the album after a word ending in "иям " and before " |".
std::string Pages::album(int album) const {
    const Album &a = community_.albums()[static_cast<std::size_t>(album)];
    std::string body = "<h1 class=\"photos_album_title\">" + escapeText(a.title) +
                       "</h1>\n<div id=\"photos_container\" class=\"photos_thumbs\"></div>\n<p><a href=\"/" + a.item +
                       "?act=comments\">Комментарии к фотографиям альбома</a></p>\n";
    // For example, album "Лето" gets the title "Просмотр по категориям Лето | Демо-сайт".
    return page("Просмотр по категориям " + escapeText(a.title) + " | Демо-сайт", body);
}

std::string Pages::profile(const User &user) const {
    // Odd user numbers are shown as female and even ones as male. The city row appears only when a
    // city is set.
    std::string body = "<h1 class=\"page_name\">" + escapeText(user.name) +
                       "</h1>\n<div class=\"profile_info\">\n"
                       "<div class=\"clear_fix\"><div class=\"label fl_l\">Пол:</div><div class=\"labeled\">" +
                       std::string(user.number % 2 ? "женский" : "мужской") + "</div></div>\n";
    if (!user.city.empty())
        body += "<div class=\"clear_fix\"><div class=\"label fl_l\">Город:</div>\n<div class=\"labeled\">" +
                escapeText(user.city) + "</div></div>\n";
    return page(escapeText(user.name), body + "</div>\n");
}

std::string Pages::signInForm() const {
    // The form posts the fields email and pass to /login.php.
    return page("Вход", "<form id=\"login_form\" method=\"post\" action=\"/login.php\">\n"
                        "<p><label>Телефон или email <input name=\"email\" type=\"text\"></label></p>\n"
                        "<p><label>Пароль <input name=\"pass\" type=\"password\"></label></p>\n"
                        "<p><button type=\"submit\">Войти</button></p>\n</form>\n");
}

std::string Pages::signIn(bool accepted, const std::string &login) const {
    // The login is escaped, while the group name goes into the link as it stands.
    if (accepted)
        return page("Вход", "<div class=\"login_ok\">Вы вошли как " + escapeText(login) + ".</div>\n<p><a href=\"/" +
                                community_.options().groupName + "\">К сообществу</a></p>\n");
    return page("Вход", "<div class=\"login_error\">Не удаётся войти. Проверьте логин и пароль.</div>\n");
}

std::string Pages::notFound() const {
    return page("Страница не найдена", "<div class=\"error\">Страница не найдена.</div>\n");
}

// A check of the visitor in the site's usual form: the picture, its key field and the hidden
// session of the check.
std::string Pages::captcha(const std::string &path) const {
    // The session id depends only on the seed and the path's length; for example, seed 2 and path
    // "/x" give 2 * 7919 + 2 = 15840. The same id appears in both the image address and the hidden
    // field.
    const std::string sid = std::to_string(community_.options().seed * 7919 + path.size());
    return page("Проверка безопасности",
                "<div id=\"captcha\" class=\"captcha\">\n<form class=\"captcha_form\" method=\"post\" "
                "action=\"/captcha.php\">\n<div class=\"captcha_text\">Введите код с картинки</div>\n"
                "<img id=\"captcha_img\" class=\"captcha_img\" src=\"/captcha.php?sid=" +
                    sid + "&amp;s=1\" alt=\"\">\n<input type=\"hidden\" name=\"captcha_sid\" value=\"" + sid +
                    "\">\n<input type=\"text\" id=\"captcha_key\" name=\"captcha_key\" autocomplete=\"off\">\n"
                    "<button type=\"submit\">Отправить</button>\n</form>\n</div>\n");
}

// Like the other error pages, this is only a title and a message in the usual frame.
std::string Pages::tooManyRequests() const {
    return page("Слишком много запросов",
                "<div class=\"error\">Слишком много запросов. Повторите попытку позже.</div>\n");
}

std::string Pages::serverError() const {
    return page("Ошибка", "<div class=\"error\">Внутренняя ошибка сервера.</div>\n");
}

} // namespace demo
