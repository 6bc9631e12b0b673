/*
 * Turns the program's arguments into one command: window, collect, check, serve, help, version or
 * invalid. It also turns an exclusion file's bytes into user names. ParseProgramCommand looks at
 * the first argument after the program and hands the rest to parseCollect, parseServe or
 * parseCheck. Each of these fills its request and returns an empty string on success or a one-line
 * problem at the first mistake. splitOption, splitIds and wholeNumber are the pieces they share:
 * "--name=value" splitting, comma lists and bounded integers. CollectUsageText fills the help
 * text's ranges from the same limits the parsers check.
 */
#include "core/CollectCommand.h"

#include "core/CommandLine.h"
#include "text/FileEncoding.h"

#include <QStringDecoder>

#include <optional>
#include <utility>

namespace quorrel {

namespace {

// Both commands refuse a password given as an argument: every program on the machine sees it.
QString passwordOnCommandLineProblem() {
    // The same message serves collect and check; serve gives its own, longer one that also says
    // where the store's password comes from.
    return QStringLiteral("пароль в командной строке не принимается (его видят другие программы): задайте его в "
                          "переменной окружения QUORREL_PASSWORD");
}

// "12,34, 56" -> {"12", "34", "56"}; false when a part is empty.
bool splitIds(const QString &text, QStringList &ids) {
    // Cleared first so that a repeated --albums or --topics replaces the earlier list instead of
    // adding to it; on failure the list is left partly filled, but the caller then refuses the
    // whole line.
    ids.clear();
    // Every comma starts a new part, so a leading, trailing or doubled comma ("12,,34", "12,")
    // gives an empty part and fails; an empty or all-blank text is one empty part and fails too.
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString id = part.trimmed();
        if (id.isEmpty())
            return false;
        ids << id;
    }
    return true;
}

// "--name=value" as the option and its value; any other argument is an option without one.
std::pair<QString, std::optional<QString>> splitOption(const QString &argument) {
    // Only an argument that starts with "--" and holds "=" is split, at its first "=": "--out=a=b"
    // gives "--out" and "a=b", and "--out=" gives an empty value, which the callers refuse. "-x=1"
    // and bare words stay whole with no value.
    if (argument.startsWith(QLatin1String("--")) && argument.contains(QLatin1Char('=')))
        return {argument.section(QLatin1Char('='), 0, 0), argument.section(QLatin1Char('='), 1)};
    return {argument, std::nullopt};
}

// True, with value set, only for a base-10 integer from low to high inclusive; on any failure
// value is left as it was.
bool wholeNumber(const QString &text, int low, int high, int &value) {
    bool ok = false;
    const int parsed = text.toInt(&ok, 10);
    // The trimmed comparison refuses " 4" and "4 ", so a value must be the number alone.
    if (!ok || parsed < low || parsed > high || text.trimmed() != text)
        return false;
    value = parsed;
    return true;
}

// Walks the arguments after "collect" ([0] is the program, [1] the command) and fills request
// option by option; an option given twice keeps its last value. The rules that join several
// options are checked only after the whole line has been read, so the order of options on the line
// does not change the result.
QString parseCollect(const QStringList &arguments, CollectRequest &request) {
    // These record what the request cannot show: --out has no default to compare with, and both
    // --resume and --fresh must be known before LeftFiles is chosen.
    bool outGiven = false;
    bool resumeGiven = false;
    bool freshGiven = false;
    // Non-option arguments; exactly one, the community, is allowed.
    QStringList positional;
    for (int i = 2; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const std::pair<QString, std::optional<QString>> split = splitOption(argument);
        const QString &option = split.first;
        const std::optional<QString> &inlineValue = split.second;
        // value takes the option's value from "=" or else from the next argument, moving i past it
        // so the loop does not read it again. The next argument is taken whatever it is, so "--out
        // --city" makes "--city" the folder. False only when neither exists.
        const auto value = [&](QString &out) -> bool {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            out = arguments.at(++i);
            return true;
        };
        // flag refuses a value such as "--city=yes" and otherwise sets target; it hands the
        // problem back instead of returning from parseCollect, and the check after the chain of
        // options passes it on.
        const auto flag = [&](bool &target, bool set) -> QString {
            if (inlineValue)
                return QStringLiteral("параметр %1 не принимает значения").arg(option);
            target = set;
            return QString();
        };
        // text holds the raw value of a valued option; problem is filled only by the options that
        // go through flag.
        QString text;
        QString problem;
        if (option == QLatin1String("--out")) {
            if (!value(text) || text.isEmpty())
                return QStringLiteral("после --out нужна папка для результатов");
            request.outputFolder = text;
            outGiven = true;
        } else if (option == QLatin1String("--workers")) {
            // 0 is checked once the whole line is read: only a shared store's worker hosts can
            // do without local workers.
            if (!value(text) || !wholeNumber(text, 0, kMaxWorkers, request.workers))
                return QStringLiteral("после --workers нужно целое число от %1 до %2")
                    .arg(kMinTerminalWorkers)
                    .arg(kMaxWorkers);
        } else if (option == QLatin1String("--store")) {
            // Only emptiness is checked here; the address is stored as given.
            if (!value(text) || text.isEmpty())
                return QStringLiteral("после --store нужен адрес общего хранилища: "
                                      "postgresql://ПОЛЬЗОВАТЕЛЬ@СЕРВЕР:ПОРТ/БАЗА");
            request.storeAddress = text;
        } else if (option == QLatin1String("--no-albums")) {
            // --no-albums and --no-topics clear defaults of true, while --city sets a default of
            // false.
            problem = flag(request.withAlbums, false);
        } else if (option == QLatin1String("--no-topics")) {
            problem = flag(request.withTopics, false);
        } else if (option == QLatin1String("--city")) {
            problem = flag(request.withCity, true);
        } else if (option == QLatin1String("--albums") || option == QLatin1String("--topics")) {
            // One branch serves both lists: ids is bound to whichever list the option names, and
            // splitIds replaces its contents.
            QStringList &ids = option == QLatin1String("--albums") ? request.albumIds : request.topicIds;
            if (!value(text) || !splitIds(text, ids))
                return QStringLiteral("после %1 нужны идентификаторы через запятую").arg(option);
        } else if (option == QLatin1String("--exclude")) {
            if (!value(text) || text.isEmpty())
                return QStringLiteral("после --exclude нужен файл со списком исключенных пользователей");
            request.excludedUsersFile = text;
        } else if (option == QLatin1String("--delay")) {
            // Read into a local and stored only on success: delayMs is an optional whose empty
            // state means the settings file's value.
            int delay = 0;
            if (!value(text) || !wholeNumber(text, kMinDelayMs, kMaxDelayMs, delay))
                return QStringLiteral("после --delay нужна задержка в миллисекундах, целое число от %1 до %2")
                    .arg(kMinDelayMs)
                    .arg(kMaxDelayMs);
            request.delayMs = delay;
        } else if (option == QLatin1String("--source")) {
            // Only the exact lowercase words are accepted; apiSource is true only for "api", so a
            // later "--source pages" undoes an earlier "--source api".
            if (!value(text) || (text != QLatin1String("pages") && text != QLatin1String("api")))
                return QStringLiteral("после --source нужен источник: pages (страницы сайта) или api (API сайта)");
            request.apiSource = text == QLatin1String("api");
        } else if (option == QLatin1String("--wait-hosts")) {
            int seconds = 0;
            if (!value(text) || !wholeNumber(text, kMinWaitHostsSec, kMaxWaitHostsSec, seconds))
                return QStringLiteral("после --wait-hosts нужно число секунд, от %1 до %2")
                    .arg(kMinWaitHostsSec)
                    .arg(kMaxWaitHostsSec);
            // Set only here, so without --wait-hosts the field stays empty and the settings file's
            // value applies.
            request.waitHostsSec = seconds;
        } else if (option == QLatin1String("--api-rate")) {
            int rate = 0;
            if (!value(text) || !wholeNumber(text, kMinApiRate, kMaxApiRate, rate))
                return QStringLiteral("после --api-rate нужно число запросов в секунду, от %1 до %2")
                    .arg(kMinApiRate)
                    .arg(kMaxApiRate);
            // Same pattern: apiRate stays empty unless a valid rate was given.
            request.apiRate = rate;
        } else if (option == QLatin1String("--login")) {
            if (!value(text) || text.isEmpty())
                return QStringLiteral("после --login нужно имя для входа на сайт");
            request.login = text;
        } else if (option == QLatin1String("--resume")) {
            problem = flag(resumeGiven, true);
        } else if (option == QLatin1String("--fresh")) {
            problem = flag(freshGiven, true);
        } else if (option == QLatin1String("--settings")) {
            if (!value(text) || text.isEmpty())
                return QStringLiteral("после --settings нужен файл настроек");
            request.settingsFile = text;
        } else if (option == QLatin1String("--encoding")) {
            // The assignment stores EncodingFromName's result in request.encoding and tests it in
            // the same step, so a name it does not know refuses the line.
            if (!value(text) || !(request.encoding = EncodingFromName(text.toStdString())))
                return QStringLiteral("после --encoding нужна кодировка файлов: utf-8 или windows-1251");
        } else if (option == QLatin1String("--password") || option.startsWith(QLatin1String("--pass"))) {
            // Any option beginning with "--pass" is refused before a value is read, whether the
            // password is inline or follows.
            return passwordOnCommandLineProblem();
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            // Anything else starting with "-" and longer than one character is refused and named
            // whole, "=" part included; a lone "-" is taken as a positional argument.
            return QStringLiteral("неизвестный параметр %1").arg(argument);
        } else {
            positional << argument;
        }
        // Reached only after a branch that did not return; a problem here can only come from flag.
        if (!problem.isEmpty())
            return problem;
    }
    // A community made only of blanks counts as none; the stored one is trimmed.
    if (positional.isEmpty() || positional.first().trimmed().isEmpty())
        return QStringLiteral("не указано сообщество");
    // Only the first extra word is named.
    if (positional.size() > 1)
        return QStringLiteral("лишний аргумент %1").arg(positional.at(1));
    request.community = positional.first().trimmed();
    if (!outGiven)
        return QStringLiteral("не указана папка для результатов (--out DIR)");
    // Checked here rather than at the options, so "--fresh --resume" is refused whichever comes
    // first.
    if (resumeGiven && freshGiven)
        return QStringLiteral("--resume и --fresh вместе не указываются");
    // Turning both kinds off leaves nothing to collect, and a list of ids for a kind that is
    // turned off is refused rather than ignored.
    if (!request.withAlbums && !request.withTopics)
        return QStringLiteral("с --no-albums и --no-topics собирать нечего");
    if (!request.withAlbums && !request.albumIds.isEmpty())
        return QStringLiteral("--albums вместе с --no-albums не указывается");
    if (!request.withTopics && !request.topicIds.isEmpty())
        return QStringLiteral("--topics вместе с --no-topics не указывается");
    // Chosen only now, once both flags are known; with neither option the request keeps Refuse.
    request.leftFiles = resumeGiven ? LeftFiles::Resume : freshGiven ? LeftFiles::Fresh : LeftFiles::Refuse;
    // The --workers range check above let 0 through; here any value below kMinTerminalWorkers is
    // refused unless --store names a shared store. For example "--workers 0" without --store fails
    // with this fuller message, which explains when 0 is allowed.
    if (request.workers < kMinTerminalWorkers && request.storeAddress.isEmpty())
        return QStringLiteral("после --workers нужно целое число от %1 до %2 (0 - только вместе с --store: тогда "
                              "элементы собирают рабочие узлы общего хранилища)")
            .arg(kMinTerminalWorkers)
            .arg(kMaxWorkers);
    // API collection and a shared store cannot go together, whichever option was given first.
    if (request.apiSource && !request.storeAddress.isEmpty())
        return QStringLiteral("--source api собирает на одной машине и --store не использует");
    return QString();
}

// Reads serve's options. Unlike parseCollect, it peeks at the next argument before knowing the
// option and steps past it, through take, only after the value has passed its check. Any
// non-option argument is refused at once, and --store is required.
QString parseServe(const QStringList &arguments, ServeRequest &request) {
    for (int i = 2; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const std::pair<QString, std::optional<QString>> split = splitOption(argument);
        const QString &option = split.first;
        const std::optional<QString> &inlineValue = split.second;
        QString text;
        // The value is peeked for every argument, known or not; only the three valued options use
        // it.
        const bool hasValue = inlineValue || i + 1 < arguments.size();
        if (hasValue)
            text = inlineValue ? *inlineValue : arguments.at(i + 1);
        // take skips the next argument only when the value did not come from "="; for
        // "--store=ADDR" i stays where it is.
        const auto take = [&] {
            if (!inlineValue)
                ++i;
        };
        if (option == QLatin1String("--store")) {
            if (!hasValue || text.isEmpty())
                return QStringLiteral("после --store нужен адрес общего хранилища: "
                                      "postgresql://ПОЛЬЗОВАТЕЛЬ@СЕРВЕР:ПОРТ/БАЗА");
            take();
            request.storeAddress = text;
        } else if (option == QLatin1String("--workers")) {
            // The range starts at kMinTerminalWorkers: the 0 that collect allows with --store is
            // refused here.
            if (!hasValue || !wholeNumber(text, kMinTerminalWorkers, kMaxWorkers, request.workers))
                return QStringLiteral("после --workers нужно целое число от %1 до %2")
                    .arg(kMinTerminalWorkers)
                    .arg(kMaxWorkers);
            take();
        } else if (option == QLatin1String("--settings")) {
            if (!hasValue || text.isEmpty())
                return QStringLiteral("после --settings нужен файл настроек");
            take();
            request.settingsFile = text;
        } else if (option.startsWith(QLatin1String("--pass"))) {
            return QStringLiteral("пароль в командной строке не принимается (его видят другие программы): пароль "
                                  "хранилища задайте в переменной окружения QUORREL_STORE_PASSWORD, в связке ключей "
                                  "или в файле ~/.pgpass, пароль входа на сайт - в QUORREL_PASSWORD");
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return QStringLiteral("неизвестный параметр %1").arg(argument);
        } else {
            // serve takes no community, so every bare word is an extra argument.
            return QStringLiteral("лишний аргумент %1").arg(argument);
        }
    }
    // storeAddress is empty unless a non-empty --store was read, so this catches a line without
    // one.
    if (request.storeAddress.isEmpty())
        return QStringLiteral("не указано общее хранилище: --store postgresql://ПОЛЬЗОВАТЕЛЬ@СЕРВЕР:ПОРТ/БАЗА");
    return QString();
}

// Reads check's single community and its only option, --login, given either as "--login NAME" or
// as "--login=NAME".
QString parseCheck(const QStringList &arguments, CheckRequest &request) {
    QStringList positional;
    for (int i = 2; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // The exact match and the "--login=" prefix keep look-alikes such as "--loginx" out of
        // this branch; they reach the unknown-option check.
        if (argument == QLatin1String("--login") || argument.startsWith(QLatin1String("--login="))) {
            QString name;
            // With "=" the name is everything after the first "="; without it the next argument is
            // taken whatever it is. At the end of the line name stays empty and the option is
            // refused.
            if (argument.contains(QLatin1Char('=')))
                name = argument.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                name = arguments.at(++i);
            if (name.isEmpty())
                return QStringLiteral("после --login нужно имя для входа на сайт");
            request.login = name;
        } else if (argument.startsWith(QLatin1String("--pass"))) {
            return passwordOnCommandLineProblem();
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return QStringLiteral("неизвестный параметр %1").arg(argument);
        } else {
            positional << argument;
        }
    }
    // Same community rules as collect: blank counts as missing, one only, stored trimmed.
    if (positional.isEmpty() || positional.first().trimmed().isEmpty())
        return QStringLiteral("не указано сообщество");
    if (positional.size() > 1)
        return QStringLiteral("лишний аргумент %1").arg(positional.at(1));
    request.community = positional.first().trimmed();
    return QString();
}

} // namespace

// Decides by arguments[1] in this order: help, version, check, serve, any word other than collect,
// then collect. A command returning a problem becomes Invalid; with nothing after the program, or
// a window role word such as "a" or "error", kind stays Window.
ProgramCommand ParseProgramCommand(const QStringList &arguments) {
    ProgramCommand command;
    if (arguments.size() < 2)
        return command;
    const QString &first = arguments.at(1);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        // --help and --version take nothing after them: "quorrel --help x" is Invalid and names
        // "x".
        command.kind = arguments.size() == 2 ? CommandKind::Help : CommandKind::Invalid;
        if (command.kind == CommandKind::Invalid)
            command.problem = QStringLiteral("лишний аргумент %1").arg(arguments.at(2));
        return command;
    }
    if (first == QLatin1String("--version")) {
        command.kind = arguments.size() == 2 ? CommandKind::Version : CommandKind::Invalid;
        if (command.kind == CommandKind::Invalid)
            command.problem = QStringLiteral("лишний аргумент %1").arg(arguments.at(2));
        return command;
    }
    if (first == QLatin1String("check")) {
        command.problem = parseCheck(arguments, command.check);
        command.kind = command.problem.isEmpty() ? CommandKind::Check : CommandKind::Invalid;
        return command;
    }
    if (first == QLatin1String("serve")) {
        command.problem = parseServe(arguments, command.serve);
        command.kind = command.problem.isEmpty() ? CommandKind::Serve : CommandKind::Invalid;
        return command;
    }
    if (first != QLatin1String("collect")) {
        // Decided before the application is made: an unknown word opens no window, which
        // could share the store with a run under way, and needs no display to be refused.
        if (const QString unknown = UnknownFirstArgument(arguments); !unknown.isEmpty()) {
            command.kind = CommandKind::Invalid;
            command.problem = QStringLiteral("неизвестный аргумент \"%1\"").arg(unknown);
        }
        // An empty result from UnknownFirstArgument, a role word, keeps the Window kind with no
        // problem set.
        return command;
    }
    // Reached only when the first argument is exactly "collect".
    command.problem = parseCollect(arguments, command.collect);
    command.kind = command.problem.isEmpty() ? CommandKind::Collect : CommandKind::Invalid;
    return command;
}

// Gives nothing rather than a partial list when any byte is zero or the bytes are not valid UTF-8;
// an empty file, or one of only blank lines, gives an empty list.
std::optional<QStringList> ExclusionFileUsers(const QByteArray &bytes) {
    // Text in UTF-16 made only of Latin letters and digits is valid UTF-8 but for its zero bytes.
    if (bytes.contains('\0'))
        return std::nullopt;
    // Stateless, so the whole array is decoded in one call and a multi-byte sequence cut off at
    // the end counts as an error instead of being held for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    QStringList users;
    // Splitting on "\n" and trimming each line also removes the "\r" of Windows line ends:
    // "alice\r\n\r\n bob \n" gives {"alice", "bob"}.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString user = line.trimmed();
        if (!user.isEmpty())
            users << user;
    }
    return users;
}

QString CollectUsageText() {
    // The ranges and the default come from the limits the parser holds to.
    const QString text = QStringLiteral(
        "Запуск:\n"
        "  quorrel                     окно программы\n"
        "  quorrel collect COMMUNITY --out DIR [--workers N] [--no-albums] [--no-topics]\n"
        "                  [--albums ID,ID...] [--topics ID,ID...] [--city] [--exclude FILE]\n"
        "                  [--delay MS] [--login NAME] [--resume | --fresh] [--settings FILE]\n"
        "                  [--source pages|api] [--api-rate N]\n"
        "                  [--encoding utf-8|windows-1251] [--store ADDRESS]\n"
        "                  [--wait-hosts SEC]\n"
        "  quorrel check COMMUNITY [--login NAME]\n"
        "  quorrel serve --store ADDRESS [--workers N] [--settings FILE]\n"
        "  quorrel error               окно в режиме диагностики\n"
        "  quorrel --help | --version\n"
        "\n"
        "collect собирает комментарии сообщества без окна, в те же файлы, что и сбор из окна.\n"
        "  COMMUNITY          сообщество, как в поле окна (club1, public1, адрес страницы)\n"
        "  --out DIR          папка для результатов\n"
        "  --workers N        число потоков, от %1 до %2 (%3)\n"
        "  --no-albums        без альбомов\n"
        "  --no-topics        без обсуждений\n"
        "  --albums ID,...    только эти альбомы (album-<владелец>_<номер>)\n"
        "  --topics ID,...    только эти обсуждения (topic-<владелец>_<номер>)\n"
        "  --city             добавить города комментаторов\n"
        "  --exclude FILE     исключенные пользователи, по одному в строке (UTF-8)\n"
        "  --delay MS         задержка между страницами, мс, от %4 до %5 (из файла настроек)\n"
        "  --login NAME       имя для входа на сайт (из файла настроек); пароль берется из\n"
        "                     переменной QUORREL_PASSWORD или запрашивается в терминале\n"
        "  --resume           продолжить прерванный сбор в папке DIR\n"
        "  --fresh            начать заново; файлы прерванного сбора откладываются\n"
        "  --settings FILE    файл настроек вместо обычного; он не перезаписывается\n"
        "  --source api       читать сообщество через API сайта, а не его страницы (pages):\n"
        "                     без браузера и потоков; ключ доступа берется из переменной\n"
        "                     QUORREL_TOKEN или из настроек\n"
        "  --api-rate N       запросов к API в секунду, от %6 до %7 (из файла настроек)\n"
        "  --encoding ENC     кодировка файлов: windows-1251 или utf-8 с меткой BOM\n"
        "                     (из файла настроек)\n"
        "  --store ADDRESS    общее хранилище PostgreSQL, postgresql://USER@HOST:PORT/DB\n"
        "                     [?sslmode=...]: элементы собирают и рабочие узлы (quorrel serve)\n"
        "                     на других машинах; --workers 0 - без своих потоков. Пароль\n"
        "                     берется из переменной QUORREL_STORE_PASSWORD, связки ключей\n"
        "                     или файла ~/.pgpass\n"
        "  --wait-hosts SEC   сколько секунд, от %8 до %9, ждать, пока ни один рабочий узел\n"
        "                     не берет элементы сбора и своих потоков нет (из файла\n"
        "                     настроек, %10); затем сбор завершается с кодом 1, а элементы\n"
        "                     в отчете остаются несобранными\n"
        "\n"
        "serve ждет сборы в общем хранилище и запускает для них до N потоков (%3) с\n"
        "настройками этой машины (ее прокси, задержка и вход на сайт). SIGTERM: потоки\n"
        "дочитывают текущую страницу и возвращают свои элементы. Недоступное хранилище serve\n"
        "ждет и опрашивает снова каждые 5 с; хранилище, отказавшее во входе, завершает его\n"
        "с кодом 3.\n"
        "\n"
        "check проверяет, что на сайте осталась разметка, которую читает программа: открывает\n"
        "страницу сообщества, список альбомов, комментарии к фотографиям первого альбома,\n"
        "список обсуждений, первое обсуждение и профиль одного комментатора и печатает строку\n"
        "на каждую страницу и каждое значение (найдено / нет и маркер, который не сработал).\n"
        "Результаты не записываются. Код выхода: 0 - все найдено; 1 - что-то не найдено;\n"
        "2 - ошибка в командной строке; 3 - проверка не начата (настройки, вход, браузер).\n"
        "\n"
        "Код выхода collect: 0 - все собрано полностью; 1 - сбор завершен, но в отчете есть элементы,\n"
        "собранные не полностью; 2 - ошибка в командной строке; 3 - сбор не начат;\n"
        "130, 143 - прерван сигналом SIGINT, SIGTERM.\n");
    // The multi-argument arg fills %1 through %10 in one pass by placeholder number, so %3,
    // written twice, gets the default worker count both times, and %10 takes the tenth value
    // rather than %1 followed by 0.
    return text.arg(QString::number(kMinTerminalWorkers), QString::number(kMaxWorkers),
                    QString::number(kDefaultWorkers), QString::number(kMinDelayMs), QString::number(kMaxDelayMs),
                    QString::number(kMinApiRate), QString::number(kMaxApiRate), QString::number(kMinWaitHostsSec),
                    QString::number(kMaxWaitHostsSec), QString::number(kDefaultWaitHostsSec));
}

} // namespace quorrel
