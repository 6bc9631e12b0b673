/*
 * Re-creates the harvester's marker-based reads of site pages on their own, so a demo site's pages
 * can be checked against its JSON catalogue. between is the core, and every other reader is built
 * on it: directly through cut and cutTwice, or through short fallback chains such as albumAuthorId
 * and topicDate. readings walks the catalogue's group, album and topic entries and emits one
 * Reading per value. Each Reading holds the page path, the element id whose innerHtml is searched,
 * a reader and the expected value. The readers own copies of their markers, so the list stays
 * usable after readings returns.
 */
#include "PageReading.h"

#include <QJsonArray>

#include <algorithm>

namespace quorrel::test {
namespace {

// Only ASCII a–z change, so the byte length and every offset stay as in the input; between relies
// on this to cut the original text at positions found in the upper-cased copy. UTF-8 Cyrillic
// bytes pass through untouched, so Cyrillic markers match only in their exact case.
std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string trimmed(std::string s) {
    // Every byte up to space counts as blank, including tab, CR and LF. Bytes of multibyte UTF-8
    // characters are above 0x7F after the unsigned cast, so they are never trimmed.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(s[i]))
        ++i;
    return s.substr(i);
}

std::string str(const QJsonValue &v) { return v.toString().toStdString(); }

std::string withoutPrefix(const std::string &s, const std::string &prefix) {
    // rfind from position 0 only tests for a match at the very start. For example, "album-1_2"
    // with "album-" gives "1_2"; text without the prefix comes back unchanged.
    return s.rfind(prefix, 0) == 0 ? s.substr(prefix.size()) : s;
}

// The album harvester's photo: the image right after the photo link, else the ".jpg" address
// inside the next tag.
std::string photoOf(const std::string &html) {
    // The next searches look for this identifier followed by the link's closing quote and '>', so
    // they anchor on the end of that same link.
    const std::string id = between(html, "href=\"/photo-", "\"");
    std::string photo = between(html, id + "\"><IMG src=\"", "\"");
    if (photo.empty()) {
        // Fallback for an image tag with another attribute before src. The text from the link's
        // end to the next tag close is searched from src=" up to ".jpg", which also drops any
        // query after the extension: "x101.jpg?size=75" becomes "x101.jpg".
        const std::string inner = between(between(html, id + "\">", "\">"), "src=\"", ".jpg");
        if (!inner.empty())
            photo = inner + ".jpg";
    }
    return photo;
}

std::string albumAuthorId(const std::string &html, const std::string &host) {
    std::string id = between(html, "u/u", "/e_");
    if (id.empty())
        id = between(html, host + "/u", "/e_");
    if (id.empty())
        id = between(html, ".userapi.com/u", "/");
    // Last resort, for a picture without any marker: the author's link path with quotes stripped,
    // such as "id8".
    return id.empty() ? between(removeQuotes(html), "<a href=/", " onclick=") : id;
}

std::string topicAuthorId(const std::string &html) {
    const std::string id = between(html, "u/u", "/e_");
    // Same picture marker as for album comments; otherwise the path of the first quoted root link.
    return id.empty() ? between(html, "href=\"/", "\">") : id;
}

std::string topicDate(const std::string &html) {
    // Quotes are removed first, so the class markers match whether or not the page quotes its
    // attributes.
    const std::string h = removeQuotes(html);
    std::string d = between(h, "<DIV class=fl_l>", "<SPAN");
    if (d.empty())
        d = between(h, "<DIV class=fl_l>", "</SPAN");
    if (d.empty())
        d = between(h, "<DIV class=fl_l>", "</DIV");
    // The date block ends at the first of three closings tried in turn. The date is then the text
    // of the first tag inside that block.
    return between(d, ">", "<");
}

std::string commentDate(const std::string &html) {
    const std::string h = removeQuotes(html);
    const std::string d = between(h, "<SPAN class=fl_l>", "<SPAN");
    // The same block-ending fallback as topicDate, but the block itself is the date, with no inner
    // tag cut.
    return d.empty() ? between(h, "<SPAN class=fl_l>", "</SPAN") : d;
}

using Read = std::function<std::string(const std::string &)>;

Read cut(const std::string &start, const std::string &end, bool withoutQuotes = false) {
    // Markers are captured by value because the reader outlives the arguments. With withoutQuotes
    // the searched HTML loses its quotes, so the markers must be written without quotes too.
    return [=](const std::string &html) { return between(withoutQuotes ? removeQuotes(html) : html, start, end); };
}

Read cutTwice(const std::string &start, const std::string &end, bool withoutQuotes = false) {
    return [=](const std::string &html) {
        // The second cut takes the text of the first tag in the piece: a piece " class=t>Тема<"
        // gives "Тема".
        return between(between(withoutQuotes ? removeQuotes(html) : html, start, end), ">", "<");
    };
}

} // namespace

std::string between(const std::string &text, const std::string &start, const std::string &end) {
    // Empty markers give "" rather than matching at offset 0.
    if (start.empty() || end.empty())
        return {};
    const std::string u = upper(text);
    const std::size_t s = u.find(upper(start));
    if (s == std::string::npos)
        return {};
    // Adding start.size() works only because upper keeps lengths. The end is searched for after
    // the start, and the piece is cut from the original text, so it keeps its case. For example,
    // between("<A Href=/x>", "<a href=/", ">") gives "x".
    const std::size_t from = s + start.size();
    const std::size_t e = u.find(upper(end), from);
    return e == std::string::npos ? std::string() : text.substr(from, e - from);
}

std::string removeQuotes(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

std::string innerHtml(const std::string &page, const std::string &id) {
    // Only the quoted form id="…" is found, and only its first occurrence.
    const std::size_t at = page.find("id=\"" + id + "\"");
    if (at == std::string::npos)
        return {};
    // The tag name runs from the nearest preceding '<' to the first space or '>': "div" for <div
    // class=x id="a">.
    const std::size_t open = page.rfind('<', at);
    const std::string tag = page.substr(open + 1, page.find_first_of(" >", open) - open - 1);
    const std::size_t start = page.find('>', at) + 1;
    // Nesting counts only tags with that exact name, compared case-sensitively. An open tag
    // followed by a space or '>' raises the depth, a matching close lowers it, and the close that
    // reaches zero ends the content. So <div id="a"><div>x</div></div> yields <div>x</div>.
    int depth = 1;
    std::size_t pos = start;
    while (depth > 0) {
        const std::size_t next = page.find('<', pos);
        // Markup that never closes the element yields "".
        if (next == std::string::npos)
            return {};
        if (page.compare(next, tag.size() + 2, "</" + tag) == 0 && page[next + tag.size() + 2] == '>') {
            if (--depth == 0)
                return page.substr(start, next - start);
        } else if (page.compare(next + 1, tag.size(), tag) == 0 &&
                   (page[next + 1 + tag.size()] == ' ' || page[next + 1 + tag.size()] == '>')) {
            ++depth;
        }
        pos = next + 1;
    }
    return {};
}

std::string cityOf(const std::string &profilePage) {
    const std::string block = between(profilePage, "<div class=\"label fl_l\">Город:</div>", "</div>");
    // Appending "#" makes the end marker always present, so the result is everything after the
    // block's first '>'. An empty block gives "" because "#" has no '>'.
    return between(block + "#", ">", "#");
}

std::vector<Reading> readings(const QJsonObject &catalogue, const std::string &host) {
    std::vector<Reading> out;
    const QJsonObject group = catalogue["group"].toObject();
    const std::string owner = str(group["owner"]);
    // An event's page is marked up as a group's.
    const std::string prefix = str(group["variant"]) == "public" ? "public_" : "group_";
    const QJsonArray albums = catalogue["albums"].toArray();
    const QJsonArray topics = catalogue["topics"].toArray();
    const QJsonArray albumItems = catalogue["albumItems"].toArray();
    const QJsonArray topicItems = catalogue["topicItems"].toArray();

    // Two group readings come first. Both expect the owner id and read it from hover handlers on
    // the album and board links; the album one falls back to the plain link.
    out.push_back({"owner of the album list", str(group["name"]), prefix + "albums",
                   [](const std::string &h) {
                       const std::string o = between(h, "onmouseover=\"this.parentNode.parentNode.href='/albums-",
                                                     "'\"");
                       return o.empty() ? between(h, "event)\" href=\"/albums-", "\"") : o;
                   },
                   owner});
    out.push_back({"board", str(group["name"]), prefix + "topics",
                   cut("onmouseout=\"this.parentNode.parentNode.href='/board", "'\""), owner});

    const std::string albumList = "albums-" + owner;
    if (!albumItems.isEmpty()) {
        // The catalogue item carries the "album-" prefix that the page markers already include.
        // The first album's id is then read in both quoting styles.
        const std::string first = withoutPrefix(str(albumItems[0]), "album-");
        out.push_back(
            {"first album, quoted id", albumList, "photos_albums_container", cut("id=\"album-", "\""), first});
        out.push_back({"first album, id without quotes", albumList, "photos_albums_container",
                       cut("id=album-", " class", true), first});
    }
    for (const QJsonValue &v : albums) {
        const QJsonObject a = v.toObject();
        const std::string item = str(a["item"]);
        out.push_back({"album title in the list", albumList, item,
                       cut("<DIV class=\"ge_photos_album fl_l\" title=\"", "\""), str(a["titleAttribute"])});
        // Reads the whole page text, with no element. The title marker cuts from "иям " to "|", so
        // "… фотографиям Летний лагерь | ВКонтакте" gives "Летний лагерь" after trimming.
        out.push_back(
            {"album title on its page", item, "",
             [](const std::string &h) { return trimmed(between(between(h, "<TITLE>", "</TITLE>"), "иям ", "|")); },
             str(a["titleText"])});
    }

    const std::string board = "board" + owner;
    // Shared start of every topic link on the board; the two readings below append "topic-" or a
    // topic's item to it.
    const std::string link = "blst_title\" onclick=\"return nav.go(this, event)\" href=\"/";
    if (!topicItems.isEmpty())
        out.push_back({"first topic on the board", board, "blst_cont", cut(link + "topic-", "\""),
                       withoutPrefix(str(topicItems[0]), "topic-")});
    for (const QJsonValue &v : topics) {
        const QJsonObject t = v.toObject();
        const std::string item = str(t["item"]);
        // Completes the anchor as <A class="blst_title" onclick=… href="/ITEM">, so each title is
        // found by its own topic's link.
        out.push_back({"topic title on the board", board, "blst_cont", cut("<A class=\"" + link + item + "\">", "</A>"),
                       str(t["titleText"])});
        // The page is read with its quotes stripped, so the expected title is stripped the same
        // way; the same holds for comment and post texts.
        out.push_back({"topic title on its page", item, "", cutTwice("<A id=bt_title", "/A>", true),
                       removeQuotes(str(t["titleText"]))});
    }

    // Only the first album that has comments is read; break ends the loop after it, and continue
    // skips albums without comments.
    for (const QJsonValue &v : albums) {
        const QJsonObject a = v.toObject();
        const QJsonArray comments = a["comments"].toArray();
        if (comments.isEmpty())
            continue;
        const std::string page = str(a["item"]) + "?act=comments";
        out.push_back(
            {"first comment", page, "photos_container", cut("pv_comment-", "\""), str(comments[0].toObject()["id"])});
        for (const QJsonValue &cv : comments) {
            const QJsonObject c = cv.toObject();
            const std::string element = "pv_comment-" + str(c["id"]);
            out.push_back({"photo id", page, element, cut("href=\"/photo-", "\""), str(c["photoId"])});
            out.push_back({"photo", page, element, photoOf, str(c["photo"])});
            out.push_back({"comment date", page, element, commentDate, str(c["date"])});
            out.push_back({"comment text", page, element, cut("<DIV class=pv_commtext>", "</DIV>", true),
                           removeQuotes(str(c["textHtml"]))});
            out.push_back({"comment author id", page, element,
                           [host](const std::string &h) { return albumAuthorId(h, host); }, str(c["authorId"])});
            out.push_back(
                {"comment author link", page, element, cut("<a href=/", " onclick=", true), str(c["authorLink"])});
            out.push_back({"comment author name", page, element, cutTwice("<DIV class=fl_l pv_comm>", "/a>", true),
                           str(c["authorName"])});
        }
        break; // one album's comments show every case
    }

    // As for albums, only the first topic with posts is read. Its own page holds the posts, so no
    // query is added.
    for (const QJsonValue &v : topics) {
        const QJsonObject t = v.toObject();
        const QJsonArray posts = t["posts"].toArray();
        if (posts.isEmpty())
            continue;
        const std::string page = str(t["item"]);
        // The first post id is read from bt_rows without quotes, up to " class".
        out.push_back({"first post", page, "bt_rows", cut("id=post-", " class", true), str(posts[0].toObject()["id"])});
        for (const QJsonValue &pv : posts) {
            const QJsonObject p = pv.toObject();
            const std::string element = "post-" + str(p["id"]);
            out.push_back({"post date", page, element, topicDate, str(p["date"])});
            out.push_back({"post text", page, element, cut("<DIV class=bp_text>", "</DIV>", true),
                           removeQuotes(str(p["textHtml"]))});
            out.push_back({"post author id", page, element, topicAuthorId, str(p["authorId"])});
            out.push_back({"post author name", page, element, cutTwice("<DIV class=bp_author_wrap>", "/a>", true),
                           str(p["authorName"])});
        }
        break;
    }
    return out;
}

} // namespace quorrel::test
