// A quick reader of the plain TOML most resource files are written in, for
// the resource reader (resource.cpp) only.
//
// It takes ASCII text made of [[panel]], [[panel.control]] and
// [[panel.array]] tables whose keys are bare words and whose values are
// decimal integers, plain decimal fractions, true and false, strings
// without escapes, arrays and inline tables of these; comments and blank
// lines anywhere TOML allows them. Anything else - another table header, a
// dotted or quoted key, an escape, an exponent, a date, a byte outside
// ASCII, a key given twice - makes it decline, and the full TOML reader
// reads the file instead; so does every file it cannot read, whatever the
// reason, so that the full reader gives the reason. A file it does read
// gives what the full reader would give: it builds no tree of its own kind
// but one with the same questions (get, value, value_exact, as_table,
// as_array), which the resource reader asks of either.
//
// Texts are views into the file's text, which must outlive the tree.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace rte::plaintoml {

class Node;

// Where a node was read: not kept (a file this reader reads has no error to
// place; the full reader places those of every other).
struct Source {
    struct {
        unsigned line = 0;
    } begin;
};

struct Key {
    std::string_view name;
    std::string_view str() const { return name; }
};

class Table {
public:
    static constexpr size_t kMaxFields = 64;
    const Node *get(std::string_view key) const;
    Node *find(std::string_view key);
    // Defined below Node: a vector's members want their element whole.
    auto begin() const;
    auto end() const;
    Source source() const { return {}; }
    // False when the key is there already.
    bool add(std::string_view key, Node &&value);
    Node &last();

private:
    std::vector<std::pair<Key, Node>> fields_;
};

class Array {
public:
    auto begin() const;
    auto end() const;
    size_t size() const;
    Source source() const { return {}; }
    Node &add(Node &&n);
    Node &back();

private:
    std::vector<Node> elements_;
};

class Node {
public:
    enum class Type { Integer, Float, Boolean, String, Table, Array };

    static Node integer(int64_t v) { Node n(Type::Integer); n.i_ = v; return n; }
    static Node floating(double v) { Node n(Type::Float); n.d_ = v; return n; }
    static Node boolean(bool v) { Node n(Type::Boolean); n.b_ = v; return n; }
    static Node string(std::string_view v) { Node n(Type::String); n.s_ = v; return n; }
    static Node table() { return Node(Type::Table); }
    // An array; `ofTables`: made by [[...]] headers, to which only they add.
    static Node array(bool ofTables = false) { Node n(Type::Array); n.ofTables_ = ofTables; return n; }

    Type type() const { return type_; }
    bool arrayOfTables() const { return type_ == Type::Array && ofTables_; }
    const Table *as_table() const { return type_ == Type::Table ? &table_ : nullptr; }
    const Array *as_array() const { return type_ == Type::Array ? &array_ : nullptr; }
    Table *as_table() { return type_ == Type::Table ? &table_ : nullptr; }
    Array *as_array() { return type_ == Type::Array ? &array_ : nullptr; }
    Source source() const { return {}; }

    // The value as T exactly as it is stored, or nothing.
    template <typename T>
    std::optional<T> value_exact() const {
        if constexpr (std::is_same_v<T, std::string>) {
            if (type_ == Type::String) return std::string(s_);
        } else if constexpr (std::is_same_v<T, bool>) {
            if (type_ == Type::Boolean) return b_;
        } else if constexpr (std::is_same_v<T, int64_t>) {
            if (type_ == Type::Integer) return i_;
        } else if constexpr (std::is_same_v<T, double>) {
            if (type_ == Type::Float) return d_;
        } else {
            static_assert(sizeof(T) == 0, "a type the resource file does not hold");
        }
        return std::nullopt;
    }

    // The value as T where it converts as the full reader converts it:
    // integers to fractions (within 2^53) and to truth values, whole
    // fractions to integers, truth values to integers.
    template <typename T>
    std::optional<T> value() const {
        if constexpr (std::is_same_v<T, std::string>) {
            return value_exact<std::string>();
        } else if constexpr (std::is_same_v<T, bool>) {
            if (type_ == Type::Integer) return i_ != 0;
            return value_exact<bool>();
        } else if constexpr (std::is_same_v<T, int64_t>) {
            if (type_ == Type::Boolean) return b_ ? 1 : 0;
            if (type_ == Type::Float) {
                // This reader takes fractions below 2^53 only (see number()).
                auto whole = static_cast<int64_t>(d_);
                if (static_cast<double>(whole) == d_) return whole;
                return std::nullopt;
            }
            return value_exact<int64_t>();
        } else if constexpr (std::is_same_v<T, double>) {
            constexpr int64_t largestWhole = int64_t{1} << 53;
            if (type_ == Type::Integer) {
                if (i_ < -largestWhole || i_ > largestWhole) return std::nullopt;
                return static_cast<double>(i_);
            }
            return value_exact<double>();
        } else {
            static_assert(sizeof(T) == 0, "a type the resource file does not hold");
        }
    }

private:
    explicit Node(Type t) : type_(t) {}

    Type type_;
    bool ofTables_ = false;
    bool b_ = false;
    int64_t i_ = 0;
    double d_ = 0;
    std::string_view s_;
    Table table_;
    Array array_;
};

inline auto Table::begin() const { return fields_.begin(); }
inline auto Table::end() const { return fields_.end(); }
inline auto Array::begin() const { return elements_.begin(); }
inline auto Array::end() const { return elements_.end(); }
inline size_t Array::size() const { return elements_.size(); }
inline Node &Array::add(Node &&n) { return elements_.emplace_back(std::move(n)); }
inline Node &Array::back() { return elements_.back(); }

inline const Node *Table::get(std::string_view key) const {
    for (auto &f : fields_)
        if (f.first.name == key) return &f.second;
    return nullptr;
}

inline Node *Table::find(std::string_view key) {
    for (auto &f : fields_)
        if (f.first.name == key) return &f.second;
    return nullptr;
}

inline bool Table::add(std::string_view key, Node &&value) {
    // Keys are looked for one by one: a table of more is left to the full
    // reader, which has no such cost.
    if (fields_.size() >= kMaxFields || get(key)) return false;
    fields_.emplace_back(Key{key}, std::move(value));
    return true;
}

inline Node &Table::last() { return fields_.back().second; }

// Reads `text` into `root`; false where it declines (see above).
class Reader {
public:
    explicit Reader(std::string_view text) : t_(text) {}

    bool read(Table &root) {
        for (unsigned char c : t_)
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c >= 0x7F) return false;
        Table *current = &root;
        while (true) {
            gaps();
            if (end()) return true;
            if (peek() == '[') {
                current = header(root);
                if (!current) return false;
            } else {
                std::string_view key;
                Node value = Node::boolean(false);
                if (!keyValue(key, value) || !current->add(key, std::move(value))) return false;
            }
            if (!endOfLine()) return false;
        }
    }

private:
    bool end() const { return p_ >= t_.size(); }
    char peek() const { return end() ? '\0' : t_[p_]; }
    bool at(std::string_view s) const { return t_.compare(p_, s.size(), s) == 0; }
    void spaces() {
        while (!end() && (t_[p_] == ' ' || t_[p_] == '\t')) ++p_;
    }
    void comment() {
        if (peek() != '#') return;
        while (!end() && t_[p_] != '\n' && t_[p_] != '\r') ++p_;
    }
    bool newline() {
        if (at("\r\n")) p_ += 2;
        else if (peek() == '\n') ++p_;
        else return false;
        return true;
    }
    // Blank lines and lines of comments, and the spaces before a line's
    // content; as between an array's values.
    void gaps() {
        for (;;) {
            spaces();
            comment();
            if (!newline()) return;
        }
    }
    // The rest of a line after a key's value or a header.
    bool endOfLine() {
        spaces();
        comment();
        return end() || newline();
    }

    static bool bare(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    }

    // [[panel]], [[panel.control]] and [[panel.array]]: the table they
    // open, or null.
    Table *header(Table &root) {
        if (!at("[[")) return nullptr;
        size_t close = t_.find("]]", p_);
        if (close == std::string_view::npos) return nullptr;
        std::string_view name = t_.substr(p_ + 2, close - p_ - 2);
        p_ = close + 2;
        if (name == "panel") return appendTable(root, "panel");
        if (name != "panel.control" && name != "panel.array") return nullptr;
        Node *panels = root.find("panel");
        if (!panels || !panels->arrayOfTables()) return nullptr;
        return appendTable(*panels->as_array()->back().as_table(), name.substr(6));
    }

    // A new table at the end of the array of tables `key` of `in`.
    static Table *appendTable(Table &in, std::string_view key) {
        Node *list = in.find(key);
        if (!list) {
            in.add(key, Node::array(true));
            list = &in.last();
        }
        if (!list->arrayOfTables()) return nullptr;
        return list->as_array()->add(Node::table()).as_table();
    }

    bool keyValue(std::string_view &key, Node &value) {
        size_t start = p_;
        while (!end() && bare(t_[p_])) ++p_;
        if (p_ == start) return false;
        key = t_.substr(start, p_ - start);
        spaces();
        if (peek() != '=') return false;
        ++p_;
        spaces();
        return readValue(value, 0);
    }

    bool readValue(Node &out, int depth) {
        if (depth > 64) return false;
        char c = peek();
        if (c == '"' || c == '\'') return string(out);
        if (c == '{') return inlineTable(out, depth);
        if (c == '[') return array(out, depth);
        if (at("true") && !bare(t_.size() > p_ + 4 ? t_[p_ + 4] : ' ')) {
            p_ += 4;
            out = Node::boolean(true);
            return true;
        }
        if (at("false") && !bare(t_.size() > p_ + 5 ? t_[p_ + 5] : ' ')) {
            p_ += 5;
            out = Node::boolean(false);
            return true;
        }
        return number(out);
    }

    // "text" or 'text' on one line, without escapes.
    bool string(Node &out) {
        char quote = t_[p_];
        if (at(std::string(3, quote))) return false;  // a multi-line string
        size_t close = p_ + 1;
        while (close < t_.size() && t_[close] != quote) {
            char c = t_[close];
            if (c == '\n' || c == '\r' || (quote == '"' && c == '\\')) return false;
            ++close;
        }
        if (close >= t_.size()) return false;
        out = Node::string(t_.substr(p_ + 1, close - p_ - 1));
        p_ = close + 1;
        return true;
    }

    // Decimal integers and plain fractions: an optional sign, digits
    // without a leading zero (a lone zero aside), and for a fraction a point
    // and digits. Underscores, exponents, other bases, inf and nan are left
    // to the full reader, as are numbers of more than 15 digits.
    bool number(Node &out) {
        size_t start = p_;
        if (peek() == '+' || peek() == '-') ++p_;
        size_t digits = p_;
        while (!end() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
        size_t whole = p_ - digits;
        if (whole == 0 || (whole > 1 && t_[digits] == '0')) return false;
        bool fraction = peek() == '.';
        size_t fractionDigits = 0;
        if (fraction) {
            ++p_;
            size_t f = p_;
            while (!end() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
            fractionDigits = p_ - f;
            if (fractionDigits == 0) return false;
        }
        if (whole + fractionDigits > 15 || bare(peek()) || peek() == '.') return false;
        const char *first = t_.data() + start + (t_[start] == '+' ? 1 : 0);
        const char *last = t_.data() + p_;
        if (fraction) {
            double d = 0;
            auto [ptr, ec] = std::from_chars(first, last, d);
            if (ec != std::errc() || ptr != last) return false;
            out = Node::floating(d);
        } else {
            int64_t i = 0;
            auto [ptr, ec] = std::from_chars(first, last, i);
            if (ec != std::errc() || ptr != last) return false;
            out = Node::integer(i);
        }
        return true;
    }

    // { key = value, ... } on one line.
    bool inlineTable(Node &out, int depth) {
        ++p_;
        out = Node::table();
        spaces();
        if (peek() == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            std::string_view key;
            Node value = Node::boolean(false);
            size_t start = p_;
            while (!end() && bare(t_[p_])) ++p_;
            if (p_ == start) return false;
            key = t_.substr(start, p_ - start);
            spaces();
            if (peek() != '=') return false;
            ++p_;
            spaces();
            if (!readValue(value, depth + 1) || !out.as_table()->add(key, std::move(value))) return false;
            spaces();
            if (peek() == '}') {
                ++p_;
                return true;
            }
            if (peek() != ',') return false;
            ++p_;
            spaces();
        }
    }

    // [ value, ... ] over lines, with comments and a comma after the last.
    bool array(Node &out, int depth) {
        ++p_;
        out = Node::array();
        for (;;) {
            gaps();
            if (peek() == ']') {
                ++p_;
                return true;
            }
            Node value = Node::boolean(false);
            if (!readValue(value, depth + 1)) return false;
            out.as_array()->add(std::move(value));
            gaps();
            if (peek() == ']') {
                ++p_;
                return true;
            }
            if (peek() != ',') return false;
            ++p_;
        }
    }

    std::string_view t_;
    size_t p_ = 0;
};

}  // namespace rte::plaintoml
