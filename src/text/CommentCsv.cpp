#include "text/CommentCsv.h"

#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/FileEncoding.h"
#include "text/MoscowTime.h"
#include "text/StringUtil.h"
#include "text/TextFile.h"

#include <QFileInfo>

#include <array>
#include <charconv>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quorrel {

namespace {

// Bytes a field cannot hold as they are.
constexpr std::array<bool, 256> makeSpecialTable() {
    std::array<bool, 256> special{};
    for (unsigned char c : {';', '"', '\r', '\n'})
        special[c] = true;
    return special;
}

constexpr std::array<bool, 256> kSpecial = makeSpecialTable();

// The first byte at or after p that needs care, end when there is none.
const char *nextSpecial(const char *p, const char *end) {
#ifdef __SSE2__
    const __m128i semicolon = _mm_set1_epi8(';'), quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, semicolon), _mm_cmpeq_epi8(x, quote)),
                                         _mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit)))
            return p + __builtin_ctz(mask);
    }
#endif
    while (p != end && !kSpecial[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

} // namespace

void AppendCsvField(std::string &row, std::string_view value) {
    // No reserve here: rows are reserved whole by their builders, and a string alone grows
    // by doubling.
    row.push_back('"');
    const char *p = value.data();
    const char *const end = p + value.size();
    while (p != end) {
        // The run up to the next byte that needs care goes over whole.
        const char *run = p;
        p = nextSpecial(p, end);
        row.append(run, static_cast<std::size_t>(p - run));
        if (p == end)
            break;
        const char c = *p++;
        if (c == ';') {
            row.push_back(',');
        } else if (c == '"') {
            row.append("\"\"");
        } else {
            // Files are read back line by line (joining, cities, commenter lists): a line break
            // inside a value would split its row, so it becomes one blank.
            if (c == '\r' && p != end && *p == '\n')
                ++p;
            row.push_back(' ');
        }
    }
    row.append("\";", 2);
}

void AppendCsvField(std::string &row, long long value) {
    // Digits and a sign need no care.
    char field[32];
    field[0] = '"';
    char *end = std::to_chars(field + 1, field + 28, value).ptr; // 27 bytes hold every long long
    *end++ = '"';
    *end++ = ';';
    row.append(field, static_cast<std::size_t>(end - field));
}

void AppendCsvRow(std::string &row, CommentKind kind, const RowValues &values) {
    const KindColumns columns = ColumnsOf(kind);
    // Room for the values and their quotes and ";", doubled quotes aside, and for the number.
    std::size_t size = row.size() + 24;
    for (const ColumnTitle &c : columns)
        size += values[c.column].size() + 3;
    row.reserve(size);
    for (const ColumnTitle &c : columns) {
        if (c.column == Column::Number)
            AppendCsvField(row, values.number);
        else if (c.column != Column::City) // added by the city pass at the end of the run
            AppendCsvField(row, values[c.column]);
    }
}

std::string CsvField(std::string_view value) {
    std::string field;
    field.reserve(value.size() + 3);
    AppendCsvField(field, value);
    return field;
}

std::string CsvField(long long value) {
    std::string field;
    AppendCsvField(field, value);
    return field;
}

const std::string &MonthAbbrev(int month) {
    static const std::array<std::string, 13> names = {
        std::string(), Cp1251("янв"), Cp1251("фев"), Cp1251("март"), Cp1251("апр"), Cp1251("мая"), Cp1251("июн"),
        Cp1251("июл"), Cp1251("авг"), Cp1251("сен"), Cp1251("окт"),  Cp1251("ноя"), Cp1251("дек")};
    return month >= 1 && month <= 12 ? names[static_cast<std::size_t>(month)] : names[0];
}

std::string FormatLongDate(const QDate &date) {
    if (!date.isValid())
        return {};
    return std::to_string(date.day()) + ' ' + MonthAbbrev(date.month()) + ' ' + std::to_string(date.year());
}

std::string ResolveRelativeDates(std::string_view text) {
    return ResolveRelativeDates(text, QDateTime::currentDateTime());
}

std::string ResolveRelativeDates(std::string_view text, const QDateTime &now) {
    static const std::string today = "сегодня";
    static const std::string yesterday = "вчера";
    // Rows are dated one after another on the same day: the two dates are written out once a
    // day, and each call compares only the day.
    struct Day {
        QDate date;
        std::string today, yesterday;
    };
    thread_local Day day;
    const QDate date = InMoscow(now).date();
    if (date != day.date) {
        day.today = Utf8FromCp1251(FormatLongDate(date));
        day.yesterday = Utf8FromCp1251(FormatLongDate(date.addDays(-1)));
        day.date = date;
    }
    const std::string withToday = ReplaceAllNoCaseUtf8(text, today, day.today);
    return ReplaceAllNoCaseUtf8(withToday, yesterday, day.yesterday);
}

bool IsSafeItemFileName(std::string_view item, std::string *why) {
    const auto refuse = [why](const char *reason) {
        if (why)
            *why = Cp1251(reason);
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
        throw Error(Cp1251("Недопустимое имя файла для элемента «") + std::string(item) + Cp1251("»: ") + why);
    QString path = destFolder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    return path + FromCp1251(item) + QStringLiteral(".csv");
}

CommentFile::CommentFile(QString path, CommentKind kind, CityColumn city, ExistingFile existing,
                         OutputEncoding encoding)
    : path_(std::move(path)), kind_(kind), encoding_(encoding) {
    if (existing == ExistingFile::Extend && QFileInfo::exists(path_)) {
        start_ = ReadTextLines(path_);
        // The earlier file keeps its lines in this run's encoding, and its mark stays the only
        // one, at the top.
        if (!start_.empty()) {
            const OutputEncoding earlier = EncodingOfText(start_.front());
            start_.front().erase(0, start_.front().size() - WithoutBom(start_.front()).size());
            if (earlier != encoding_)
                for (std::string &line : start_)
                    line = Recode(line, earlier, encoding_);
        }
    }
    // A file without a single line has no header to keep; it starts like a new one.
    if (start_.empty())
        start_.push_back(FromCp1251To(HeaderLine(kind, city), encoding_));
}

bool CommentFile::addUtf8Row(std::string_view row) {
    if (encoding_ == OutputEncoding::Utf8) {
        addRow(row);
        return false;
    }
    bool lossy = false;
    addRow(Cp1251(row, &lossy));
    return lossy;
}

void CommentFile::addRow(std::string_view row) {
    rowText_.append(row);
    rowText_.append("\r\n", 2);
    rowEnds_.push_back(rowText_.size());
}

std::vector<std::string> CommentFile::lines() const {
    std::vector<std::string> rows;
    rows.reserve(rowEnds_.size());
    std::size_t begin = 0;
    for (const std::size_t end : rowEnds_) {
        rows.emplace_back(rowText_, begin, end - 2 - begin);
        begin = end;
    }
    std::vector<std::string> all;
    all.reserve(start_.size() + rows.size());
    if (kind_ == CommentKind::Album) {
        all.insert(all.end(), start_.begin(), start_.end());
        all.insert(all.end(), rows.begin(), rows.end());
    } else {
        // Each post goes directly under the first line, so the last one handed in ends up
        // first and the rows of an earlier harvest follow all new ones.
        all.push_back(start_.front());
        all.insert(all.end(), rows.rbegin(), rows.rend());
        all.insert(all.end(), start_.begin() + 1, start_.end());
    }
    return all;
}

std::string CommentFile::text() const {
    const std::string_view mark = FileStart(encoding_);
    std::size_t size = mark.size() + rowText_.size();
    for (const std::string &line : start_)
        size += line.size() + 2;
    std::string all;
    all.reserve(size);
    all.append(mark);
    const auto add = [&all](const std::string &line) {
        all.append(line);
        all.append("\r\n", 2);
    };
    if (kind_ == CommentKind::Album) {
        for (const std::string &line : start_)
            add(line);
        all.append(rowText_);
    } else {
        // In the order lines() gives: the newest post under the first line, the earlier
        // harvest after all new rows.
        add(start_.front());
        for (std::size_t k = rowEnds_.size(); k-- > 0;) {
            const std::size_t begin = k == 0 ? 0 : rowEnds_[k - 1];
            all.append(rowText_, begin, rowEnds_[k] - begin);
        }
        for (auto line = start_.begin() + 1; line != start_.end(); ++line)
            add(*line);
    }
    return all;
}

void CommentFile::save() const { SaveTextBytes(path_, text()); }

} // namespace quorrel
