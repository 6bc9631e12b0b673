/*
 * Builds the catalogue JSON by hand from a Community: the group header, the album and board item
 * lists, each album with its comments, each topic with its posts, then every user. Comment and
 * post values are rebuilt through Community::comment and Community::post, so they follow the same
 * seed the pages use. The whole string is assembled in one pass, with field() supplying the
 * separators between values.
 */
#include "Catalogue.h"

#include "Markup.h"

namespace demo {
namespace {

// Emits one "name": value pair, with the value escaped by jsonString, and a trailing ", " unless
// last is set, so callers can chain fields and end on a value with no separator.
std::string field(const char *name, const std::string &value, bool last = false) {
    return std::string("\"") + name + "\": " + jsonString(value) + (last ? "" : ", ");
}

// Ends with the unquoted userNumber and no separator, so it has to be the last thing inside a
// comment or post object.
std::string authorFields(const User &u, const std::string &authorId) {
    return field("authorId", authorId) + field("authorLink", u.link) + field("authorName", u.name) +
           "\"userNumber\": " + std::to_string(u.number);
}

std::string albumJson(const Community &c, int a) {
    const Album &album = c.albums()[static_cast<std::size_t>(a)];
    std::string out = "    {" + field("item", album.item) + field("title", album.title) +
                      field("titleAttribute", escapeAttribute(album.title)) +
                      field("titleText", escapeText(album.title)) + "\"comments\": [";
    for (int k = 0; k < album.comments; ++k) {
        const Comment cm = c.comment(a, k);
        const User &u = c.users()[static_cast<std::size_t>(cm.user)];
        // A comment on a deleted photo gives an empty photo address, matching the NoImage layout
        // where the page's link holds no image.
        out += std::string(k ? "," : "") + "\n      {" + field("id", cm.id) + field("photoId", cm.photoId) +
               field("photo", cm.layout == PhotoLayout::NoImage ? std::string() : cm.photoAddress) +
               field("date", cm.date) + field("textHtml", cm.textHtml) + authorFields(u, c.albumAuthorId(u)) + "}";
    }
    // A non-empty list closes on its own line, while an album with no comments yields "comments":
    // [].
    return out + (album.comments ? "\n    ]}" : "]}");
}

std::string topicJson(const Community &c, int t) {
    const Topic &topic = c.topics()[static_cast<std::size_t>(t)];
    std::string out = "    {" + field("item", topic.item) + field("title", topic.title) +
                      field("titleText", escapeText(topic.title)) + "\"posts\": [";
    for (int k = 0; k < topic.posts; ++k) {
        const Post p = c.post(t, k);
        const User &u = c.users()[static_cast<std::size_t>(p.user)];
        out += std::string(k ? "," : "") + "\n      {" + field("id", p.id) + field("date", p.date) +
               field("textHtml", p.textHtml) + authorFields(u, c.topicAuthorId(u)) + "}";
    }
    return out + (topic.posts ? "\n    ]}" : "]}");
}

} // namespace

std::string catalogueJson(const Community &c, const std::string &host, const std::string &item) {
    const SiteOptions &o = c.options();
    std::string out = "{\n  \"group\": {" + field("name", o.groupName) + field("owner", c.owner()) +
                      field("title", c.title()) +
                      field("variant", o.variant == GroupVariant::Group    ? "group"
                                       : o.variant == GroupVariant::Public ? "public"
                                                                           : "event") +
                      "\"closed\": " + (o.closed ? "true" : "false") + "},\n";

    out += "  \"albumItems\": [";
    // Both item lists are filled only for a full catalogue; when item is set they stay empty.
    if (item.empty())
        for (std::size_t i = 0; i < c.albums().size(); ++i)
            out += (i ? ", " : "") + jsonString(c.albums()[i].item);
    out += "],\n  \"topicItems\": [";
    if (item.empty())
        for (std::size_t i = 0; i < c.boardRows().size(); ++i)
            out += (i ? ", " : "") + jsonString(c.topics()[static_cast<std::size_t>(c.boardRows()[i])].item);
    out += "],\n  \"albums\": [";

    bool first = true;
    for (std::size_t a = 0; a < c.albums().size(); ++a) {
        if (!item.empty() && item != c.albums()[a].item)
            continue;
        out += (first ? "\n" : ",\n") + albumJson(c, static_cast<int>(a));
        first = false;
    }
    out += "],\n  \"topics\": [";
    first = true;
    for (std::size_t t = 0; t < c.topics().size(); ++t) {
        if (!item.empty() && item != c.topics()[t].item)
            continue;
        out += (first ? "\n" : ",\n") + topicJson(c, static_cast<int>(t));
        first = false;
    }
    out += "],\n  \"users\": [";
    // Users are always listed in full, even when item limits the albums and topics.
    for (std::size_t i = 0; i < c.users().size(); ++i) {
        const User &u = c.users()[i];
        out += std::string(i ? "," : "") + "\n    {\"number\": " + std::to_string(u.number) + ", " +
               field("link", u.link) + field("name", u.name) + field("picture", pictureAddress(u, host)) +
               field("city", u.city, true) + "}";
    }
    return out + "\n  ]\n}\n";
}

} // namespace demo
