/*
 * Builds fake site pages for both item kinds and serves them to the rig's browser: a topic page
 * with posts under bt_rows, or an album page plus its "?act=comments" page with comments under
 * photos_container. Each entry's inner HTML goes into the full page text and, unless listed as
 * missing, into the page's element map keyed by its id, so the harvest can read entries one
 * element at a time. ServeOptions add drift: entries without an id, entries in unknown markup,
 * elements that cannot be read, or no container. ServePlain fills numbered entries, HarvestListed
 * runs the harvest, and Column reads a field back from the written file.
 */
#include "SiteFixtures.h"

#include "harvest/ItemHarvest.h"
#include "text/SiteAddress.h"

#include <sstream>

namespace quorrel::test {

// The site's page frame, open: its header, and its body to be closed after the page's content.
const char kFrameStart[] =
    "<div id=\"page_header\"><a class=\"top_home_link\" href=\"/\">ВКонтакте</a></div><div id=\"page_body\">";

const char *KindName(ItemKind kind) { return kind == ItemKind::Album ? "Album" : "Topic"; }

std::string DirectPhoto(const std::string &photoId, const std::string &src) {
    return "<a class=\"pv_photo\" href=\"/photo-" + photoId + "\"><img src=\"" + src + "\"></a>";
}

// Differs from DirectPhoto only by the pv_img class on the image.
std::string StyledPhoto(const std::string &photoId, const std::string &src) {
    return "<a class=\"pv_photo\" href=\"/photo-" + photoId + "\"><img class=\"pv_img\" src=\"" + src + "\"></a>";
}

// The date link carries the post id in its query, and the author link repeats the avatar link's
// target.
std::string PostHtml(const FakePost &p) {
    return "<a class=\"bp_thumb\" href=\"/" + p.link + "\"><img class=\"bp_img\" src=\"" + p.avatar +
           "\"></a><div class=\"bp_info\"><div class=\"bp_author_wrap\"><a class=\"bp_author\" href=\"/" + p.link +
           "\">" + p.name + "</a></div><div class=\"fl_l\"><a class=\"bp_date\" href=\"/topic-1_2?post=" + p.id +
           "\">" + p.date + "</a><span class=\"bp_edit\">ред.</span></div><div class=\"bp_text\">" + p.text +
           "</div></div>";
}

std::string CommentHtml(const FakeComment &c) {
    return c.photo + "<img class=\"pv_ava\" src=\"" + c.avatar + "\"><div class=\"fl_l pv_comm\"><a href=\"/" + c.link +
           "\" onclick=\"return nav.go(this, event)\">" + c.name + "</a></div><span class=\"fl_l\">" + c.date +
           "</span><div class=\"pv_commtext\">" + c.text + "</div>";
}

namespace {

// An entry's inner HTML in a markup of later days: no tag the harvest looks for.
std::string UnknownFieldsHtml(int k) {
    // Classes here are reply_* only, so none of the date, text or author lookups match and every
    // field comes out empty.
    return "<div class=\"reply_author\" data-user=\"id7\">Автор</div><div class=\"reply_text\">Текст " +
           std::to_string(k) + "</div><div class=\"reply_date\">12 дек 2012</div>";
}

// These entries carry data-entry but no id attribute, so no identifier is found for them; they are
// placed before the known entries.
std::string UnknownEntries(int n) {
    std::string entries;
    for (int k = 1; k <= n; ++k)
        entries += "<div class=\"reply_item\" data-entry=\"9_" + std::to_string(k) + "\">" + UnknownFieldsHtml(k) +
                   "</div>";
    return entries;
}

} // namespace

void ServeTopic(HarvestRig &rig, HtmlForm form, const std::string &item, const std::string &titleLink,
                const std::vector<FakePost> &posts, const ServeOptions &options) {
    FakePage page;
    std::string rows = UnknownEntries(options.unknownEntries);
    for (const FakePost &post : posts) {
        // The number in the unknown text is the byte length of rows so far, not the entry's
        // position; it only keeps the texts apart.
        const std::string html = options.unknownFields.count(post.id) ? UnknownFieldsHtml(static_cast<int>(rows.size()))
                                                                      : PostHtml(post);
        // The wrapper with its id always goes into the list, so an entry left out of the element
        // map below is still seen in the container.
        rows += "<div id=\"post-" + post.id + "\" class=\"bp_post clear_fix\">" + html + "</div>";
        // A missing id has no element entry, so reading that element fails while the entry stays
        // listed.
        if (options.missing.count(post.id) == 0)
            page.elements["post-" + post.id] = InForm(form, html);
    }
    // An empty titleLink leaves the header without a bt_title link.
    const std::string title = titleLink.empty() ? ""
                                                : "<a id=\"bt_title\" href=\"/" + item + "\">" + titleLink + "</a>";
    const std::string loadMore = "<div id=\"bt_load_more\" style=\"display: none\">Ещё</div>";
    std::string body = "<head><title>Обсуждение</title></head><body>" + std::string(kFrameStart) +
                       "<div class=\"bt_header\">" + title + "</div>";
    // Without the container, bt_rows is absent from both the page text and the element map.
    if (options.container) {
        body += "<div id=\"bt_rows\">" + rows + "</div>";
        page.elements["bt_rows"] = InForm(form, rows);
    }
    body += loadMore + "</div></body>";
    // The load-more element is served with display "none", that is, hidden.
    page.elements["bt_load_more"] = InForm(form, "Ещё");
    page.display["bt_load_more"] = QStringLiteral("none");
    page.text = InForm(form, body);
    // The topic is served at the bare item address; the album's list lives on a second page below.
    rig.browser.pages[SiteBase() + item] = page;
}

void ServeAlbum(HarvestRig &rig, HtmlForm form, const std::string &item, const std::string &pageTitle,
                const std::vector<FakeComment> &comments, const ServeOptions &options) {
    FakePage album;
    // The album page itself carries only an empty photos_container; the comments come from the
    // "?act=comments" page.
    album.text = InForm(form, "<head>" + (pageTitle.empty() ? std::string() : "<title>" + pageTitle + "</title>") +
                                  "</head><body>" + kFrameStart + "<div id=\"photos_container\"></div></div></body>");
    album.elements["photos_container"] = "";
    rig.browser.pages[SiteBase() + item] = album;

    FakePage page;
    std::string list = UnknownEntries(options.unknownEntries);
    for (const FakeComment &comment : comments) {
        const std::string html = options.unknownFields.count(comment.id)
                                     ? UnknownFieldsHtml(static_cast<int>(list.size()))
                                     : CommentHtml(comment);
        list += "<div id=\"pv_comment-" + comment.id + "\" class=\"pv_comment clear_fix\">" + html + "</div>";
        if (options.missing.count(comment.id) == 0)
            page.elements["pv_comment-" + comment.id] = InForm(form, html);
    }
    std::string body = "<head><title>Комментарии</title></head><body>" + std::string(kFrameStart);
    if (options.container) {
        body += "<div id=\"photos_container\">" + list + "</div>";
        page.elements["photos_container"] = InForm(form, list);
    }
    body += "<div id=\"photos_load_more\" style=\"display: none\">Ещё</div></div></body>";
    page.elements["photos_load_more"] = InForm(form, "Ещё");
    page.display["photos_load_more"] = QStringLiteral("none");
    page.text = InForm(form, body);
    rig.browser.pages[SiteBase() + item + "?act=comments"] = page;
}

std::string PlainItem(ItemKind kind) { return kind == ItemKind::Album ? "album-1_2" : "topic-1_2"; }

// For example, PlainId(2) is "1_2", and PlainElement(Album, 2) is "pv_comment-1_2".
std::string PlainId(int i) { return "1_" + std::to_string(i); }

std::string PlainElement(ItemKind kind, int i) {
    return (kind == ItemKind::Album ? "pv_comment-" : "post-") + PlainId(i);
}

void ServePlain(HarvestRig &rig, ItemKind kind, int n, const ServeOptions &options) {
    const auto avatar = [](int i) { return "https://pp.userapi.com/u/u" + std::to_string(i) + "/e_x.jpg"; };
    if (kind == ItemKind::Topic) {
        std::vector<FakePost> posts;
        for (int i = 1; i <= n; ++i)
            posts.push_back({PlainId(i), avatar(i), "id" + std::to_string(i), "Автор " + std::to_string(i),
                             "12 дек 2012", "Текст " + std::to_string(i)});
        ServeTopic(rig, HtmlForm::Engine, PlainItem(kind), "Тема", posts, options);
    } else {
        std::vector<FakeComment> comments;
        for (int i = 1; i <= n; ++i)
            comments.push_back({PlainId(i), DirectPhoto("1_9" + std::to_string(i), "https://sun.userapi.com/p.jpg"),
                                avatar(i), "id" + std::to_string(i), "Автор " + std::to_string(i), "12 дек 2012",
                                "Текст " + std::to_string(i)});
        ServeAlbum(rig, HtmlForm::Engine, PlainItem(kind), "Комментарии к фотографиям Альбом | ВКонтакте", comments,
                   options);
    }
}

HarvestResult HarvestListed(HarvestRig &rig, ItemKind kind, const std::string &item) {
    // ItemKind maps one-to-one onto the harvest's CommentKind.
    return HarvestListedItem(rig.services, rig.settings,
                             kind == ItemKind::Album ? CommentKind::Album : CommentKind::Topic, item);
}

std::vector<std::string> Column(const std::string &fileText, int n) {
    std::vector<std::string> column;
    std::istringstream lines(fileText);
    std::string line;
    // The first line is the header and yields no value.
    std::getline(lines, line); // header
    while (std::getline(lines, line)) {
        std::string field;
        std::size_t start = 0;
        for (int i = 1; i <= n; ++i) {
            const std::size_t end = line.find(';', start);
            field = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? line.size() : end + 1;
        }
        // Only one outer pair of double quotes is stripped; anything inside is kept as written.
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
            field = field.substr(1, field.size() - 2);
        column.push_back(field);
    }
    return column;
}

} // namespace quorrel::test
