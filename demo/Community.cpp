/*
 * Generates the community deterministically. The constructor draws every user and names every
 * album and topic from the seed and the sizes. comment() and post() rebuild any single comment or
 * post on demand from a Random keyed by seed, stream, list and position, so repeated calls give
 * the same values. albumIndex and topicIndex turn an item's number back into its index, and the
 * author-id helpers choose between a user's number and profile path according to the picture kind.
 */
#include "Community.h"

#include "Markup.h"
#include "Random.h"

#include <cstdio>
#include <utility>

namespace demo {
namespace {

// Where a Random draws from, so that two uses never share a stream.
enum Stream : std::uint64_t { UserStream = 1, CommentStream, PostStream, TitleStream, DateStream };

// Album and topic numbers: first + step * index.
const long long kFirstAlbum = 100001, kAlbumStep = 11;
// Album index 2 is numbered 100001 + 11 * 2 = 100023, and topic index 2 is 200001 + 13 * 2 =
// 200027; indexOf divides by these same constants to read an index back.
const long long kFirstTopic = 200001, kTopicStep = 13;

const char *const kMaleFirst[] = {"Иван", "Пётр", "Алексей", "Дмитрий", "Сергей", "Никита", "Артём", "Юрий"};
const char *const kMaleLast[] = {"Смирнов", "Кузнецов", "Попов", "Соколов", "Лебедев", "Новиков", "Морозов", "Волков"};
const char *const kFemaleFirst[] = {"Анна", "Мария", "Ольга", "Елена", "Светлана", "Дарья", "Юлия", "Ксения"};
const char *const kFemaleLast[] = {"Смирнова", "Кузнецова", "Попова",   "Соколова",
                                   "Лебедева", "Новикова",  "Морозова", "Волкова"};
const char *const kHandles[] = {"sveta.k", "mad_max", "olga.v", "pavel_n", "anna.k", "dimas", "nikita.s", "lena_m"};
const char *const kCities[] = {"Москва", "Санкт-Петербург", "Новосибирск", "Екатеринбург", "Казань", "Нижний Новгород"};

const char *const kAlbumTitles[] = {"Наши встречи",       "Прогулки по городу",    "Зимний лес",
                                    "Выставка кошек",     "Концерт в парке",       "Фотоконкурс 2012",
                                    "Старые фотографии",  "Путешествие на Байкал", "Рыбалка на Волге",
                                    "День рождения клуба"};
const char *const kTopicTitles[] = {
    "Знакомство", "Правила сообщества", "Обмен опытом",    "Ваши предложения", "Встреча участников",
    "Флудилка",   "Объявления",         "Помощь новичкам", "Оффтоп",           "Книги и фильмы"};
const char *const kSentences[] = {"Отличное фото!",
                                  "Где это снято?",
                                  "Очень красиво",
                                  "Спасибо за альбом",
                                  "Это было в прошлом году",
                                  "Хочу туда же",
                                  "Кто-нибудь знает, что это за место?",
                                  "Ждём новых встреч",
                                  "Вот это да",
                                  "Согласен с предыдущим оратором",
                                  "Ёлки зелёные, как давно это было",
                                  "Приходите все в субботу",
                                  "Обожаю такие пейзажи",
                                  "Сфотографировано на плёнку",
                                  "Напишите в личные сообщения"};
const char *const kMonths[] = {"янв", "фев", "март", "апр", "мая", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};

// Emits the lowest hex digit first, so the digits come out reversed: value 0x1a with 3 digits
// gives "a10". Bits beyond digits * 4 are dropped.
std::string hex(std::uint64_t value, int digits) {
    static const char symbols[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < digits; ++i) {
        out += symbols[value & 15];
        value >>= 4;
    }
    return out;
}

std::string clock(Random &r) {
    char buffer[16];
    // The hour is not zero-padded but the minute is, giving for example "9:05".
    std::snprintf(buffer, sizeof buffer, "%d:%02d", r.below(24), r.below(60));
    return buffer;
}

// Every sixth date says "сегодня", the next one "вчера"; among the rest are May and March, whose
// abbreviations differ from the others.
std::string dateText(std::uint64_t seed, std::uint64_t stream, int list, int k) {
    // The list number is folded together with the comment or post stream, so album 0 and topic 0
    // draw different dates. Time, day (1 to 28) and year (2010 to 2013) are all drawn before the
    // switch, so every case uses up the stream the same way.
    Random r(seed, DateStream, stream * 1000003ULL + static_cast<std::uint64_t>(list), static_cast<std::uint64_t>(k));
    const std::string time = clock(r);
    const int day = 1 + r.below(28);
    const int year = 2010 + r.below(4);
    std::string month;
    switch (k % 6) {
    case 0:
        return "сегодня в " + time;
    case 1:
        return "вчера в " + time;
    case 2:
        month = "мая";
        break;
    case 3:
        month = "март";
        break;
    default:
        // Only positions with k % 6 equal to 4 or 5 draw a month from the table: k = 10 gets a
        // drawn month, while k = 8 gets the fixed May form.
        month = r.pick(kMonths);
        break;
    }
    return std::to_string(day) + " " + month + " " + std::to_string(year) + " в " + time;
}

// Comment and post texts, so that the first few of any list hold ";", double quotes, a line
// break and an ampersand.
std::string messageHtml(Random &r, int k) {
    // Both sentences are drawn every time, even when only the first is used, so the stream
    // advances the same way for every k.
    const std::string first = r.pick(kSentences);
    const std::string second = r.pick(kSentences);
    // The tests run in order and the first match wins: k = 1 gives the semicolons, k = 2 the
    // quotes, k = 3 (3 % 7) the line break, and k = 4 (4 % 11) the ampersand, while k = 0 falls
    // through to one or two drawn sentences.
    if (k % 5 == 1)
        return escapeText(first + "; " + second + "; и ещё");
    if (k % 5 == 2)
        return escapeText("Он сказал: \"" + first + "\" и ушёл");
    // This is the only case that writes raw markup: each sentence is escaped on its own and the
    // <br> is left as a tag.
    if (k % 7 == 3)
        return escapeText(first) + "<br>" + escapeText(second);
    if (k % 11 == 4)
        return escapeText("Кошки & собаки: " + first);
    if (r.below(2) == 0)
        return escapeText(first + " " + second);
    return escapeText(first);
}

// Cycles through count titles and adds a round number after the first pass: index 13 with 10
// titles gives titles[3] + " 2".
std::string numbered(const char *const *titles, int count, int index) {
    std::string title = titles[index % count];
    if (index >= count)
        title += " " + std::to_string(index / count + 1);
    return title;
}

} // namespace

std::string pictureAddress(const User &user, const std::string &host) {
    const std::string number = std::to_string(user.number);
    const std::string server = std::to_string(user.server);
    switch (user.picture) {
    case PictureKind::LegacyHost:
        return "http://cs" + server + ".vkontakte.ru/u" + number + "/e_" + user.pictureFile + ".jpg";
    case PictureKind::SiteHost:
        return "http://" + host + "/u" + number + "/e_" + user.pictureFile + ".jpg";
    case PictureKind::ImageHost:
        return "https://sun9-" + server + ".userapi.com/u" + number + "/" + user.pictureFile + ".jpg";
    case PictureKind::None:
        break;
    }
    return {};
}

Community::Community(SiteOptions options)
    : options_(std::move(options)),
      owner_(std::to_string(options_.groupId)),
      title_("Клуб любителей кворреля «" + options_.groupName + "»") {
    const std::uint64_t seed = options_.seed;
    for (int i = 0; i < options_.users; ++i) {
        Random r(seed, UserStream, static_cast<std::uint64_t>(i));
        User u;
        // Numbers step by 37 from 1000, so user 2 is 1074.
        u.number = 1000 + 37LL * i;
        // Picture kinds and cities go round in fixed steps, so any few comments meet them all.
        u.picture = static_cast<PictureKind>(i % 4);
        // Every fifth user (i % 5 == 4) gets a drawn handle plus its index, such as a handle
        // ending in "4"; the others get "id" + number. The handle is drawn only in that case, so
        // the later draws from r shift for those users.
        u.link = i % 5 == 4 ? std::string(r.pick(kHandles)) + std::to_string(i) : "id" + std::to_string(u.number);
        u.name = i % 2 == 0 ? std::string(r.pick(kMaleFirst)) + " " + r.pick(kMaleLast)
                            : std::string(r.pick(kFemaleFirst)) + " " + r.pick(kFemaleLast);
        u.pictureFile = hex(r.next(), 6);
        u.server = 1 + r.below(9);
        // Every third user (i % 3 == 2) is left without a city.
        if (i % 3 != 2)
            u.city = r.pick(kCities);
        users_.push_back(std::move(u));
    }
    // The first user (who writes the first comment and the first post) is named and lives
    // beyond Windows-1251, on the profile page and in the API alike.
    if (options_.unicodeComments && !users_.empty()) {
        users_[0].name = "Jiří Dvořák";
        users_[0].city = "Český Krumlov";
    }
    // The first album and topic carry characters that the pages write as references.
    for (int i = 0; i < options_.albums; ++i) {
        Album a;
        a.item = "album-" + owner_ + "_" + std::to_string(kFirstAlbum + kAlbumStep * i);
        a.title = i == 0 ? "Лето & \"море\"" : numbered(kAlbumTitles, 10, i);
        // With two or more albums the last one has no comments, so the empty case always appears;
        // a single album keeps the configured count.
        a.comments = options_.albums >= 2 && i == options_.albums - 1 ? 0 : options_.comments;
        albums_.push_back(std::move(a));
    }
    for (int i = 0; i < options_.topics; ++i) {
        Topic t;
        t.item = "topic-" + owner_ + "_" + std::to_string(kFirstTopic + kTopicStep * i);
        t.title = i == 0 ? "Вопросы & ответы" : numbered(kTopicTitles, 10, i);
        t.posts = options_.topics >= 2 && i == options_.topics - 1 ? 0 : options_.posts;
        topics_.push_back(std::move(t));
    }
    // The first topic is pinned at the head of the board and listed again in its place.
    if (options_.topics >= 2)
        boardRows_.push_back(0);
    // With three topics the board rows are 0, 0, 1, 2; with one topic they are just 0.
    for (int i = 0; i < options_.topics; ++i)
        boardRows_.push_back(i);
}

Comment Community::comment(int album, int k) const {
    Random r(options_.seed, CommentStream, static_cast<std::uint64_t>(album), static_cast<std::uint64_t>(k));
    // Each album owns a block of a million numbers. For album 0 and k = 4, the id is
    // <owner>_1000005 and the photoId is <owner>_1000002, since 4 / 3 + 1 = 2.
    const long long base = (album + 1LL) * 1000000LL;
    Comment c;
    c.id = owner_ + "_" + std::to_string(base + k + 1);
    // Three comments in a row share a photo, as people talk under the same picture.
    c.photoId = owner_ + "_" + std::to_string(base + k / 3 + 1);
    c.photoAddress = "https://sun9-" + std::to_string(1 + r.below(9)) + ".userapi.com/impg/c" +
                     std::to_string(850000 + r.below(9000)) + "/" + hex(r.next(), 10) + ".jpg";
    // NoImage is tested first, so k = 34 (34 % 23 == 11) has no image even though 34 % 4 == 2.
    c.layout = k % 23 == 11 ? PhotoLayout::NoImage : k % 4 == 2 ? PhotoLayout::ImageInNextTag : PhotoLayout::ImageFirst;
    c.date = dateText(options_.seed, CommentStream, album, k);
    // The text draws from r after the photo address, so swapping these steps would change every
    // generated text.
    c.textHtml = messageHtml(r, k);
    // Texts that Windows-1251 cannot hold, so that what the pages give and what the API gives
    // can be told apart after conversion.
    if (options_.unicodeComments && album == 0 && k == 0)
        c.textHtml = escapeText("Закат над морем \xF0\x9F\x8C\x85 просто чудо \xF0\x9F\x98\x8D");
    else if (options_.unicodeComments && album == 0 && k == 8)
        c.textHtml = escapeText("Привет из Чехии: Český Krumlov, Plzeň & Brno, à bientôt, Straße");
    // The author steps by 7 along an album and by 5 between albums, wrapping at the number of
    // users.
    c.user = (album * 5 + k * 7) % options_.users;
    return c;
}

Post Community::post(int topic, int k) const {
    Random r(options_.seed, PostStream, static_cast<std::uint64_t>(topic), static_cast<std::uint64_t>(k));
    Post p;
    p.id = owner_ + "_" + std::to_string((topic + 1LL) * 1000000LL + k + 1);
    p.date = dateText(options_.seed, PostStream, topic, k);
    p.textHtml = messageHtml(r, k);
    if (options_.unicodeComments && topic == 0 && k == 0)
        p.textHtml = escapeText("Встречаемся в субботу \xF0\x9F\x8E\x89 у фонтана \xE2\x98\x80");
    else if (options_.unicodeComments && topic == 0 && k == 1)
        p.textHtml = escapeText("Zdravím z Brna: Dvořák, Janáček & Smetana; ß, ø, ł");
    p.user = (topic * 3 + k * 5) % options_.users;
    return p;
}

namespace {

// The index of an item is read back from its number.
int indexOf(const std::string &item, const std::string &prefix, long long first, long long step, std::size_t count) {
    // rfind at position 0 tests for the prefix, so an item of another owner or of the other kind
    // fails here.
    if (item.rfind(prefix, 0) != 0)
        return -1;
    const std::string number = item.substr(prefix.size());
    // Allowing at most 12 digits keeps stoll within long long, and any sign or letter is refused.
    if (number.empty() || number.size() > 12 || number.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const long long offset = std::stoll(number) - first;
    // "album-<owner>_100023" gives offset 22, a multiple of 11, so it maps to index 2 when at
    // least three albums exist; 100020 gives offset 19 and returns -1.
    if (offset < 0 || offset % step != 0 || offset / step >= static_cast<long long>(count))
        return -1;
    return static_cast<int>(offset / step);
}

} // namespace

int Community::albumIndex(const std::string &item) const {
    return indexOf(item, "album-" + owner_ + "_", kFirstAlbum, kAlbumStep, albums_.size());
}

int Community::topicIndex(const std::string &item) const {
    return indexOf(item, "topic-" + owner_ + "_", kFirstTopic, kTopicStep, topics_.size());
}

const User *Community::userAt(const std::string &path) const {
    // A linear scan that returns the first match; a user with a short name is also found by "id" +
    // number.
    for (const User &u : users_)
        if (u.link == path || "id" + std::to_string(u.number) == path)
            return &u;
    return nullptr;
}

std::string Community::albumAuthorId(const User &user) const {
    // Only users without a picture fall back to the profile path.
    return user.picture == PictureKind::None ? user.link : std::to_string(user.number);
}

std::string Community::topicAuthorId(const User &user) const {
    // Only legacy-host pictures give the number here; site-host, image-host and picture-less
    // authors all give the profile path.
    return user.picture == PictureKind::LegacyHost ? std::to_string(user.number) : user.link;
}

} // namespace demo
