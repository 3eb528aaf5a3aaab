#include "db/jet_translator.h"
#include "text_support.h"

#include "db/db_error.h"
#include "db/value.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace qlkb::db {

using detail::equalsNoCase;
using detail::quoteIdentifier;

namespace {

enum class Tok {
    Blank,
    Comment,
    Word,
    Number,
    String,
    Quoted,
    Bracketed,
    DateLiteral,
    Parameter,
    Identity,
    Punct
};

struct Token
{
    Tok kind;
    std::string_view text;
    std::string replacement; // used instead of text when replaced is set
    bool replaced = false;
    std::string prefix; // written before the token
    std::string suffix; // written after the token
};

bool isWordStart(unsigned char c) noexcept
{
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool isWordChar(unsigned char c) noexcept
{
    return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

// Splits the text into tokens; every byte belongs to exactly one token, so joining the texts gives the
// input back. Unterminated quotes and comments run to the end of the text.
std::vector<Token> tokenize(std::string_view s)
{
    std::vector<Token> out;
    std::size_t i = 0;
    auto add = [&](Tok kind, std::size_t end) {
        out.push_back(Token{kind, s.substr(i, end - i), {}, false, {}, {}});
        i = end;
    };
    auto until = [&](std::size_t from, char close) {
        // Position after the closing char; a doubled close char stands for one.
        std::size_t j = from;
        while (j < s.size()) {
            if (s[j] == close) {
                if (close != ']' && close != '#' && j + 1 < s.size() && s[j + 1] == close) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return s.size();
    };
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const unsigned char next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
        if (std::isspace(c)) {
            std::size_t j = i;
            while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j])))
                ++j;
            add(Tok::Blank, j);
        } else if (c == '-' && next == '-') {
            const auto nl = s.find('\n', i);
            add(Tok::Comment, nl == std::string_view::npos ? s.size() : nl);
        } else if (c == '/' && next == '*') {
            const auto end = s.find("*/", i + 2);
            add(Tok::Comment, end == std::string_view::npos ? s.size() : end + 2);
        } else if (c == '\'') {
            add(Tok::String, until(i + 1, '\''));
        } else if (c == '"') {
            add(Tok::Quoted, until(i + 1, '"'));
        } else if (c == '[') {
            add(Tok::Bracketed, until(i + 1, ']'));
        } else if (c == '`') {
            add(Tok::Bracketed, until(i + 1, '`'));
        } else if (c == '#') {
            const auto end = s.find('#', i + 1);
            if (end == std::string_view::npos || end - i > 40)
                add(Tok::Punct, i + 1);
            else
                add(Tok::DateLiteral, end + 1);
        } else if (c == '@' && next == '@') {
            std::size_t j = i + 2;
            while (j < s.size() && isWordChar(static_cast<unsigned char>(s[j])))
                ++j;
            add(Tok::Identity, j);
        } else if ((c == ':' || c == '@' || c == '$') && isWordStart(next)) {
            std::size_t j = i + 1;
            while (j < s.size() && isWordChar(static_cast<unsigned char>(s[j])))
                ++j;
            add(Tok::Parameter, j);
        } else if (c == '?') {
            std::size_t j = i + 1;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
            add(Tok::Parameter, j);
        } else if (std::isdigit(c) || (c == '.' && std::isdigit(next))) {
            std::size_t j = i + 1;
            while (j < s.size()) {
                const auto d = static_cast<unsigned char>(s[j]);
                if (std::isalnum(d) || d == '.' ||
                    ((d == '+' || d == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E')))
                    ++j;
                else
                    break;
            }
            add(Tok::Number, j);
        } else if (isWordStart(c)) {
            std::size_t j = i + 1;
            while (j < s.size() && isWordChar(static_cast<unsigned char>(s[j])))
                ++j;
            add(Tok::Word, j);
        } else if ((c == '<' && (next == '>' || next == '=')) || (c == '>' && next == '=') ||
                   (c == '!' && next == '=') || (c == '|' && next == '|')) {
            add(Tok::Punct, i + 2);
        } else {
            add(Tok::Punct, i + 1);
        }
    }
    return out;
}

bool isSignificant(const Token &t) noexcept
{
    return t.kind != Tok::Blank && t.kind != Tok::Comment;
}

// Reads "YYYY-MM-DD", "YYYY/MM/DD" or "M/D/YYYY" (US order, as Jet reads # literals), optionally followed
// by "H:MM[:SS] [AM|PM]", or a time alone. Returns the stored form, or "" when the text is none of these.
std::string jetDateLiteral(std::string_view inner)
{
    std::string t(inner);
    for (char &ch : t)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    int a = 0, b = 0, c = 0, h = 0, mi = 0, se = 0;
    int used = 0;
    DateTime d;
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < t.size() && t[pos] == ' ')
            ++pos;
    };
    skipBlanks();
    bool haveDate = false;
    if (std::sscanf(t.c_str() + pos, "%d-%d-%d%n", &a, &b, &c, &used) == 3 ||
        std::sscanf(t.c_str() + pos, "%d/%d/%d%n", &a, &b, &c, &used) == 3) {
        if (a >= 100) {
            d.year = a, d.month = b, d.day = c;
        } else {
            d.month = a, d.day = b, d.year = c < 30 ? 2000 + c : c < 100 ? 1900 + c : c;
        }
        pos += static_cast<std::size_t>(used);
        haveDate = true;
        skipBlanks();
    }
    if (pos < t.size()) {
        used = 0;
        const int n = std::sscanf(t.c_str() + pos, "%d:%d%n:%d%n", &h, &mi, &used, &se, &used);
        if (n < 2)
            return {};
        if (n == 2)
            se = 0;
        pos += static_cast<std::size_t>(used);
        skipBlanks();
        const std::string_view rest = std::string_view(t).substr(pos);
        if (rest == "PM" && h < 12)
            h += 12;
        else if (rest == "AM" && h == 12)
            h = 0;
        else if (!rest.empty() && rest != "AM" && rest != "PM")
            return {};
        d.hour = h, d.minute = mi, d.second = se;
    } else if (!haveDate) {
        return {};
    }
    if (!d.isValid())
        return {};
    return "'" + d.toString() + "'";
}

std::string quotedString(std::string_view body, char quote)
{
    // body is the text between the quotes, with doubled quote chars.
    std::string out = "'";
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == quote && i + 1 < body.size() && body[i + 1] == quote)
            ++i;
        if (c == '\'')
            out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

void replace(Token &t, std::string text)
{
    t.replacement = std::move(text);
    t.replaced = true;
}

// Jet functions whose names are SQLite keywords, and the names they are registered under.
const char *keywordFunction(std::string_view word) noexcept
{
    if (equalsNoCase(word, "left"))
        return "jet_left";
    if (equalsNoCase(word, "right"))
        return "jet_right";
    if (equalsNoCase(word, "isnull"))
        return "jet_isnull";
    return nullptr;
}

// Token-by-token rewrites that need no structure.
void rewriteTokens(std::vector<Token> &tokens)
{
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        Token &t = tokens[i];
        switch (t.kind) {
        case Tok::Quoted:
            if (t.text.size() >= 2 && t.text.back() == '"')
                replace(t, quotedString(t.text.substr(1, t.text.size() - 2), '"'));
            break;
        case Tok::Bracketed:
            if (t.text.size() >= 2 &&
                (t.text.back() == ']' || (t.text.front() == '`' && t.text.back() == '`')))
                replace(t, quoteIdentifier(t.text.substr(1, t.text.size() - 2)));
            break;
        case Tok::DateLiteral:
            if (auto lit = jetDateLiteral(t.text.substr(1, t.text.size() - 2)); !lit.empty())
                replace(t, std::move(lit));
            break;
        case Tok::Identity:
            if (equalsNoCase(t.text, "@@identity"))
                replace(t, "last_insert_rowid()");
            break;
        case Tok::Punct:
            if (t.text == "&")
                replace(t, "||");
            break;
        case Tok::Word: {
            // A word after '.' is a column name, not a keyword.
            std::size_t p = i;
            while (p > 0 && !isSignificant(tokens[p - 1]))
                --p;
            if (p > 0 && tokens[p - 1].text == ".")
                break;
            if (equalsNoCase(t.text, "true"))
                replace(t, "-1");
            else if (equalsNoCase(t.text, "false"))
                replace(t, "0");
            else if (equalsNoCase(t.text, "mod"))
                replace(t, "%");
            else if (equalsNoCase(t.text, "distinctrow"))
                replace(t, "DISTINCT");
            else if (const char *renamed = keywordFunction(t.text)) {
                // Left(...), Right(...) and IsNull(...) are functions; SQLite reads the bare words as
                // keywords.
                std::size_t n = i + 1;
                while (n < tokens.size() && !isSignificant(tokens[n]))
                    ++n;
                if (n < tokens.size() && tokens[n].text == "(")
                    replace(t, renamed);
            }
            break;
        }
        default:
            break;
        }
    }
}

// One SELECT at a paren depth that had a TOP n: where it starts and its row count.
struct SelectFrame
{
    int depth;
    std::size_t selectToken;
    std::string limit; // empty: no TOP
};

std::size_t lastSignificantBefore(const std::vector<Token> &tokens, std::size_t end)
{
    for (std::size_t j = end; j > 0; --j)
        if (isSignificant(tokens[j - 1]))
            return j - 1;
    return tokens.size();
}

// Ends a frame whose statement stops before tokens[end] (a ')', ';', set operator or the end).
void closeFrame(std::vector<Token> &tokens, const SelectFrame &f, std::size_t end, bool beforeSetOperator)
{
    if (f.limit.empty())
        return;
    const std::size_t last = lastSignificantBefore(tokens, end);
    if (last == tokens.size())
        return;
    if (beforeSetOperator) {
        // SQLite takes LIMIT only at the end of a compound select: wrap this part.
        tokens[f.selectToken].prefix += "SELECT * FROM (";
        tokens[last].suffix += " LIMIT " + f.limit + ")";
    } else {
        tokens[last].suffix += " LIMIT " + f.limit;
    }
}

bool isSetOperator(const Token &t) noexcept
{
    return t.kind == Tok::Word && (equalsNoCase(t.text, "union") || equalsNoCase(t.text, "except") ||
                                   equalsNoCase(t.text, "intersect"));
}

// Whether the SELECT at tokens[select] is a later part of a compound select ("... UNION [ALL] SELECT").
bool followsSetOperator(const std::vector<Token> &tokens, std::size_t select)
{
    std::size_t p = lastSignificantBefore(tokens, select);
    if (p < tokens.size() && tokens[p].kind == Tok::Word && equalsNoCase(tokens[p].text, "all"))
        p = lastSignificantBefore(tokens, p);
    return p < tokens.size() && isSetOperator(tokens[p]);
}

// A TOP row count: a plain integer that fits in 64 bits.
bool isRowCount(const Token &t) noexcept
{
    return t.kind == Tok::Number && t.text.size() <= 18 &&
           std::all_of(t.text.begin(), t.text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "SELECT [ALL|DISTINCT] TOP n" -> "SELECT [ALL|DISTINCT]" + " LIMIT n" at the end of that select.
void rewriteTop(std::vector<Token> &tokens)
{
    std::vector<SelectFrame> frames;
    int depth = 0;
    auto nextSignificant = [&](std::size_t from) {
        while (from < tokens.size() && !isSignificant(tokens[from]))
            ++from;
        return from;
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        Token &t = tokens[i];
        if (t.kind == Tok::Punct && t.text == "(") {
            ++depth;
        } else if (t.kind == Tok::Punct && t.text == ")") {
            while (!frames.empty() && frames.back().depth == depth) {
                closeFrame(tokens, frames.back(), i, false);
                frames.pop_back();
            }
            if (depth > 0)
                --depth;
        } else if (t.kind == Tok::Punct && t.text == ";") {
            while (!frames.empty() && frames.back().depth >= depth) {
                closeFrame(tokens, frames.back(), i, false);
                frames.pop_back();
            }
        } else if (isSetOperator(t)) {
            if (!frames.empty() && frames.back().depth == depth) {
                closeFrame(tokens, frames.back(), i, true);
                frames.pop_back();
            }
        } else if (t.kind == Tok::Word && equalsNoCase(t.text, "select")) {
            SelectFrame frame{depth, i, {}};
            frames.push_back(frame);
            // SQLite limits a compound select only as a whole: a TOP in a later part stays untranslated
            // and fails, instead of silently limiting every part.
            if (followsSetOperator(tokens, i))
                continue;
            std::size_t j = nextSignificant(i + 1);
            if (j < tokens.size() && tokens[j].kind == Tok::Word &&
                (equalsNoCase(tokens[j].text, "all") || equalsNoCase(tokens[j].text, "distinct") ||
                 equalsNoCase(tokens[j].text, "distinctrow")))
                j = nextSignificant(j + 1);
            if (j < tokens.size() && tokens[j].kind == Tok::Word && equalsNoCase(tokens[j].text, "top")) {
                const std::size_t n = nextSignificant(j + 1);
                const std::size_t after = nextSignificant(n + 1);
                const bool percent = after < tokens.size() && tokens[after].kind == Tok::Word &&
                                     equalsNoCase(tokens[after].text, "percent");
                if (n < tokens.size() && isRowCount(tokens[n]) && !percent) {
                    frames.back().limit = std::string(tokens[n].text);
                    for (std::size_t k = j; k <= n; ++k)
                        if (tokens[k].kind != Tok::Comment)
                            replace(tokens[k], "");
                    // Drop the blank after the row count so no double blank remains.
                    if (n + 1 < tokens.size() && tokens[n + 1].kind == Tok::Blank)
                        replace(tokens[n + 1], "");
                }
            }
        }
    }
    while (!frames.empty()) {
        closeFrame(tokens, frames.back(), tokens.size(), false);
        frames.pop_back();
    }
}

// Matches the page statements of a paging client, the first page
//   select top R * from SRC order by LIST
// and the later ones
//   select top R * from SRC where (id not in (select top K id from SRC order by LIST)) order by LIST
// token by token over the significant tokens; blanks and letter case of words are free.
class PageStatementMatcher
{
public:
    explicit PageStatementMatcher(const std::vector<Token> &tokens) : m_tokens(tokens)
    {
        for (std::size_t i = 0; i < tokens.size(); ++i)
            if (isSignificant(tokens[i]))
                m_significant.push_back(i);
    }

    struct OrderList
    {
        std::vector<std::size_t> tokens; // names, directions and commas
        std::vector<std::size_t> names;  // the column names alone
    };

    struct Match
    {
        std::size_t top;                        // the outer "top"
        std::size_t rows;                       // R
        std::size_t source;                     // the outer SRC
        std::size_t where;                      // "where"; the outer "order" on a first page
        std::size_t outerOrder;                 // the outer "order"
        OrderList list;                         // the outer ORDER BY list
        std::optional<std::string_view> offset; // K; none on a first page
    };

    std::optional<Match> match()
    {
        Match m{};
        if (!word("select") || !word("top", &m.top) || !rowCount(&m.rows) || !punct("*") || !word("from"))
            return std::nullopt;
        const auto source = name();
        if (!source)
            return std::nullopt;
        m.source = *source;
        if (word("order", &m.outerOrder)) {
            m.where = m.outerOrder;
        } else if (!word("where", &m.where) || !notInFirstRows(m)) {
            return std::nullopt;
        }
        if (!word("by"))
            return std::nullopt;
        auto outerList = orderList();
        if (!outerList || (m.offset && !sameTokens(m_innerList.tokens, outerList->tokens)))
            return std::nullopt;
        m.list = std::move(*outerList);
        punct(";");
        if (m_pos != m_significant.size())
            return std::nullopt;
        return m;
    }

    // Names compare without their brackets: [客户] and 客户 name one column.
    static std::string_view unbracketed(const Token &t) noexcept
    {
        return t.kind == Tok::Bracketed ? t.text.substr(1, t.text.size() - 2) : t.text;
    }

private:
    // "(id not in (select top K id from SRC order by LIST)) order", the outer parentheses optional; sets
    // the offset and the outer "order" of m and keeps LIST for the comparison with the outer one.
    bool notInFirstRows(Match &m)
    {
        const bool parenthesised = punct("(");
        std::size_t offsetToken = 0;
        if (!word("id") || !word("not") || !word("in") || !punct("(") || !word("select") || !word("top") ||
            !rowCount(&offsetToken) || !word("id") || !word("from"))
            return false;
        const auto innerSource = name();
        if (!innerSource || !sameText(*innerSource, m.source) || !word("order") || !word("by"))
            return false;
        auto innerList = orderList();
        if (!innerList || !punct(")") || (parenthesised && !punct(")")) || !word("order", &m.outerOrder))
            return false;
        m_innerList = std::move(*innerList);
        m.offset = m_tokens[offsetToken].text;
        return true;
    }

    const Token *peek() const
    {
        return m_pos < m_significant.size() ? &m_tokens[m_significant[m_pos]] : nullptr;
    }
    bool take(bool ok, std::size_t *index)
    {
        if (!ok)
            return false;
        if (index)
            *index = m_significant[m_pos];
        ++m_pos;
        return true;
    }
    bool word(std::string_view w, std::size_t *index = nullptr)
    {
        const Token *t = peek();
        return take(t && t->kind == Tok::Word && !t->replaced && equalsNoCase(t->text, w), index);
    }
    bool punct(std::string_view p)
    {
        const Token *t = peek();
        return take(t && t->kind == Tok::Punct && t->text == p, nullptr);
    }
    bool rowCount(std::size_t *index)
    {
        const Token *t = peek();
        return take(t && isRowCount(*t), index);
    }
    // A plain or bracketed name (a Word that another rewrite replaced, like True, is none).
    std::optional<std::size_t> name()
    {
        const Token *t = peek();
        std::size_t index = 0;
        if (take(t && ((t->kind == Tok::Word && !t->replaced) || (t->kind == Tok::Bracketed && t->replaced)),
                 &index))
            return index;
        return std::nullopt;
    }
    // name [ASC|DESC] {, name [ASC|DESC]}, the last name being id.
    std::optional<OrderList> orderList()
    {
        OrderList list;
        for (;;) {
            const auto column = name();
            if (!column)
                return std::nullopt;
            list.names.push_back(*column);
            list.tokens.push_back(*column);
            std::size_t direction = 0;
            if (word("asc", &direction) || word("desc", &direction))
                list.tokens.push_back(direction);
            const Token *t = peek();
            if (!t || t->kind != Tok::Punct || t->text != ",")
                break;
            list.tokens.push_back(m_significant[m_pos]);
            ++m_pos;
        }
        const Token &last = m_tokens[list.names.back()];
        if (last.kind != Tok::Word || !equalsNoCase(last.text, "id"))
            return std::nullopt;
        return list;
    }
    bool sameText(std::size_t a, std::size_t b) const
    {
        return equalsNoCase(unbracketed(m_tokens[a]), unbracketed(m_tokens[b]));
    }
    bool sameTokens(const std::vector<std::size_t> &a, const std::vector<std::size_t> &b) const
    {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [&](std::size_t x, std::size_t y) { return sameText(x, y); });
    }

    const std::vector<Token> &m_tokens;
    std::vector<std::size_t> m_significant;
    std::size_t m_pos = 0;
    OrderList m_innerList;
};

// The translated text of tokens[from..to].
std::string textOf(const std::vector<Token> &tokens, std::size_t from, std::size_t to)
{
    std::string out;
    for (std::size_t k = from; k <= to; ++k)
        out += tokens[k].replaced ? tokens[k].replacement : std::string(tokens[k].text);
    return out;
}

// The registered deferred-join rules.
class DeferredJoinRules
{
public:
    void add(DeferredJoinRule rule)
    {
        std::unique_lock lock(m_mutex);
        m_rules.push_back(std::move(rule));
    }

    bool pick(const std::vector<Token> &tokens, const PageStatementMatcher::Match &m)
    {
        std::shared_lock lock(m_mutex);
        if (m_rules.empty())
            return false;
        PageQuery page{PageStatementMatcher::unbracketed(tokens[m.source]), {}};
        for (const std::size_t name : m.list.names)
            page.sortColumns.push_back(PageStatementMatcher::unbracketed(tokens[name]));
        return std::any_of(m_rules.begin(), m_rules.end(),
                           [&](const DeferredJoinRule &rule) { return rule(page); });
    }

private:
    std::shared_mutex m_mutex;
    std::vector<DeferredJoinRule> m_rules;
};

DeferredJoinRules &deferredJoinRules()
{
    static DeferredJoinRules rules;
    return rules;
}

// Rewrites page statements. Returns false, changing nothing, for any other text (comments included) and
// for a first page that keeps its plain TOP.
//
// A later page, "select top R * from SRC where (id not in (select top K id from SRC order by LIST)) order
// by LIST", becomes "select * from SRC order by LIST LIMIT R OFFSET K". Both give the same rows when LIST
// orders every row of SRC apart, which holds as LIST ends in id and id is unique in SRC; SQLite then reads
// K + R rows instead of building the set of K ids.
//
// A page that a deferred-join rule picks, the first one included, becomes
//   select * from SRC WHERE id IN (SELECT id FROM SRC ORDER BY LIST LIMIT R[ OFFSET K]) order by LIST
// The sub-query sorts the ids alone and returns the R ids of the page; the outer select computes every
// column of SRC for those R rows alone and puts them in LIST order again. The same rows in the same order,
// as LIST orders every row apart; SQLite runs the whole statement, both sorts included, within its first
// step, so a column computed from the current time reads the same time in both.
bool rewritePageStatement(std::vector<Token> &tokens)
{
    if (std::any_of(tokens.begin(), tokens.end(), [](const Token &t) { return t.kind == Tok::Comment; }))
        return false;
    const auto m = PageStatementMatcher(tokens).match();
    if (!m)
        return false;
    const bool deferred = deferredJoinRules().pick(tokens, *m);
    if (!m->offset && !deferred)
        return false;
    for (std::size_t k = m->top; k <= m->rows; ++k)
        replace(tokens[k], "");
    if (m->rows + 1 < tokens.size() && tokens[m->rows + 1].kind == Tok::Blank)
        replace(tokens[m->rows + 1], "");
    for (std::size_t k = m->where; k < m->outerOrder; ++k)
        replace(tokens[k], "");
    std::string limit = " LIMIT " + std::string(tokens[m->rows].text);
    if (m->offset)
        limit += " OFFSET " + std::string(*m->offset);
    if (deferred) {
        const std::string source = textOf(tokens, m->source, m->source);
        tokens[m->source].suffix += " WHERE id IN (SELECT id FROM " + source + " ORDER BY " +
                                    textOf(tokens, m->list.tokens.front(), m->list.tokens.back()) + limit +
                                    ")";
    } else {
        tokens[m->list.tokens.back()].suffix += limit;
    }
    return true;
}

std::string join(const std::vector<Token> &tokens, std::size_t sizeHint)
{
    std::string out;
    out.reserve(sizeHint + 32);
    for (const Token &t : tokens) {
        out += t.prefix;
        if (t.replaced)
            out += t.replacement;
        else
            out += t.text;
        out += t.suffix;
    }
    return out;
}

} // namespace

std::string translateJetUncached(std::string_view jetSql, std::size_t maxSize)
{
    if (jetSql.size() > maxSize)
        throw DbError(ErrorKind::InputTooLarge, "SQL text longer than " + std::to_string(maxSize) + " bytes");
    std::vector<Token> tokens = tokenize(jetSql);
    rewriteTokens(tokens);
    if (!rewritePageStatement(tokens))
        rewriteTop(tokens);
    return join(tokens, jetSql.size());
}

namespace {

// Recent translations. Bounded: cleared when full, which a board's handful of texts never reaches.
class TranslationCache
{
public:
    static constexpr std::size_t kMaxEntries = 2048;
    static constexpr std::size_t kMaxCachedText = 16 * 1024;

    std::string translate(std::string_view sql, std::size_t maxSize)
    {
        if (sql.size() > maxSize || sql.size() > kMaxCachedText)
            return translateJetUncached(sql, maxSize);
        {
            std::lock_guard lock(m_mutex);
            if (auto it = m_map.find(sql); it != m_map.end())
                return it->second;
        }
        std::string translated = translateJetUncached(sql, maxSize);
        std::lock_guard lock(m_mutex);
        if (m_map.size() >= kMaxEntries)
            m_map.clear();
        m_map.emplace(std::string(sql), translated);
        return translated;
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_map.clear();
    }

private:
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
    };
    std::mutex m_mutex;
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> m_map;
};

TranslationCache &translationCache()
{
    static TranslationCache cache;
    return cache;
}

} // namespace

std::string translateJet(std::string_view jetSql, std::size_t maxSize)
{
    return translationCache().translate(jetSql, maxSize);
}

void addDeferredJoinRule(DeferredJoinRule rule)
{
    deferredJoinRules().add(std::move(rule));
    translationCache().clear();
}

} // namespace qlkb::db
