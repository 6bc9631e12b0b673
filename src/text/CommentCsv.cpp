#include "text/CommentCsv.h"

#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/StringUtil.h"
#include "text/TextFile.h"

#include <QFileInfo>

#include <array>
#include <utility>

namespace quorrel {

std::string CsvField(std::string_view value) {
    std::string field;
    field.reserve(value.size() + 3);
    field.push_back('"');
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ';') {
            field.push_back(',');
        } else if (c == '\r' || c == '\n') {
            // Files are read back line by line (joining, cities, commenter lists): a line break
            // inside a value would split its row, so it becomes one blank.
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            field.push_back(' ');
        } else if (c == '"') {
            field.append("\"\"");
        } else {
            field.push_back(c);
        }
    }
    field.append("\";");
    return field;
}

std::string CsvField(long long value) { return CsvField(std::to_string(value)); }

const std::string &MonthAbbrev(int month) {
    static const std::array<std::string, 13> names = {
        std::string(),     ansi("янв"), ansi("фев"), ansi("март"), ansi("апр"),
        ansi("мая"),       ansi("июн"), ansi("июл"), ansi("авг"),  ansi("сен"),
        ansi("окт"),       ansi("ноя"), ansi("дек")};
    return month >= 1 && month <= 12 ? names[static_cast<std::size_t>(month)] : names[0];
}

std::string FormatLongDate(const QDate &date) {
    if (!date.isValid())
        return {};
    return std::to_string(date.day()) + ' ' + MonthAbbrev(date.month()) + ' ' + std::to_string(date.year());
}

std::string DateRep(std::string_view text) { return DateRep(text, QDateTime::currentDateTime()); }

std::string DateRep(std::string_view text, const QDateTime &now) {
    static const std::string today = ansi("сегодня");
    static const std::string yesterday = ansi("вчера");
    const std::string withToday = ReplaceAllNoCase(text, today, FormatLongDate(now.date()));
    return ReplaceAllNoCase(withToday, yesterday, FormatLongDate(now.date().addDays(-1)));
}

std::string HeaderLine(CommentKind kind, bool withCity) {
    static const std::string album = ansi(
        "№;Адрес альбома;Название альбома;Фотография;Страница фотографии;Дата коментария;"
        "Коментарий;ID автора коментария;Автор коментария;");
    static const std::string topic = ansi(
        "№;Адрес обсуждения;Название темы;Дата коментария;Коментарий;ID автора коментария;"
        "Автор коментария;");
    static const std::string city = ansi("Город автора коментария;");
    std::string line = kind == CommentKind::Album ? album : topic;
    if (withCity)
        line += city;
    return line;
}

bool IsSafeItemFileName(std::string_view item, std::string *why) {
    const auto refuse = [why](const char *reason) {
        if (why)
            *why = ansi(reason);
        return false;
    };
    if (item.empty())
        return refuse("пустой идентификатор");
    if (item.find("..") != std::string_view::npos)
        return refuse("идентификатор содержит \"..\"");
    for (char c : item) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\')
            return refuse("идентификатор содержит разделитель пути");
        if (byte < 0x20 || byte == 0x7F)
            return refuse("идентификатор содержит управляющий символ");
        if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
            return refuse("идентификатор содержит символ, недопустимый в имени файла");
    }
    // Room for ".csv" within the usual limit of 255 bytes for a file name.
    if (item.size() > 251)
        return refuse("идентификатор слишком длинный");
    return true;
}

QString ItemCsvPath(const QString &destFolder, std::string_view item) {
    std::string why;
    if (!IsSafeItemFileName(item, &why))
        throw Error(ansi("Недопустимое имя файла для элемента «") + std::string(item) + ansi("»: ") + why);
    QString path = destFolder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    return path + fromCp1251(item) + QStringLiteral(".csv");
}

CommentFile::CommentFile(QString path, CommentKind kind, bool withCity, bool fresh)
    : path_(std::move(path)), kind_(kind) {
    if (!fresh && QFileInfo::exists(path_))
        start_ = ReadTextLines(path_);
    // A file without a single line has no header to keep; it starts like a new one.
    if (start_.empty())
        start_.push_back(HeaderLine(kind, withCity));
}

void CommentFile::addRow(std::string row) { rows_.push_back(std::move(row)); }

std::vector<std::string> CommentFile::lines() const {
    std::vector<std::string> all;
    all.reserve(start_.size() + rows_.size());
    if (kind_ == CommentKind::Album) {
        all.insert(all.end(), start_.begin(), start_.end());
        all.insert(all.end(), rows_.begin(), rows_.end());
    } else {
        // Each post goes directly under the first line, so the last one handed in ends up
        // first and the rows of an earlier harvest follow all new ones.
        all.push_back(start_.front());
        all.insert(all.end(), rows_.rbegin(), rows_.rend());
        all.insert(all.end(), start_.begin() + 1, start_.end());
    }
    return all;
}

void CommentFile::save() const { SaveTextLines(path_, lines()); }

} // namespace quorrel
