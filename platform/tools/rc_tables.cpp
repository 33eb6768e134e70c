// Writes the Linux port's resource tables from a Windows resource script, so
// that a program's menus and dialogs have one source: the .rc file that the
// resource compiler builds into the Windows program.
//
//   rc_tables <script.rc> <output.cpp>
//
// The output registers one qnMenuTemplate per MENU and one qnDialogTemplate
// per DIALOG/DIALOGEX with qnPlatformRegisterResource at static
// initialisation. Preprocessor lines are copied through, so ids and style
// names mean what they mean to the resource compiler: <windows.h> becomes
// the port's own header and the rest is left to the C++ compiler. ICON
// statements are passed over: a Linux program draws its icons at start-up.
//
// Only the part of the script language the port can show is accepted; any
// other statement or option stops the build with the line it is on, rather
// than being dropped.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Token {
  enum Kind { kWord, kString, kPunct, kEnd } kind = kEnd;
  std::string text;  // a string token holds its value, escapes resolved
  int line = 0;
};

struct ScriptError : std::runtime_error {
  ScriptError(int line, const std::string& what) : std::runtime_error(what), line(line) {}
  int line;
};

// Splits the script into tokens and collects its preprocessor lines.
class Lexer {
 public:
  explicit Lexer(const std::string& text) : m_text(text) {}

  std::vector<Token> run(std::vector<std::string>* preprocessor) {
    std::vector<Token> tokens;
    bool lineStart = true;
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos];
      if (c == '\n') {
        ++m_line;
        ++m_pos;
        lineStart = true;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++m_pos;
      } else if (c == '#' && lineStart) {
        preprocessor->push_back(_directive());
      } else if (_startsWith("//")) {
        while (m_pos < m_text.size() && m_text[m_pos] != '\n') ++m_pos;
      } else if (_startsWith("/*")) {
        const size_t end = m_text.find("*/", m_pos + 2);
        if (end == std::string::npos) throw ScriptError(m_line, "unterminated comment");
        for (size_t i = m_pos; i < end; ++i) m_line += m_text[i] == '\n';
        m_pos = end + 2;
      } else {
        lineStart = false;
        tokens.push_back(_token());
      }
    }
    Token end;
    end.line = m_line;
    tokens.push_back(end);
    return tokens;
  }

 private:
  bool _startsWith(const char* s) const { return m_text.compare(m_pos, std::char_traits<char>::length(s), s) == 0; }

  // A directive with its continuation lines, as the C preprocessor reads it.
  std::string _directive() {
    std::string line;
    while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
      if (m_text[m_pos] == '\\' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n') {
        line += "\\\n";
        m_pos += 2;
        ++m_line;
        continue;
      }
      line += m_text[m_pos++];
    }
    return line;
  }

  Token _token() {
    Token t;
    t.line = m_line;
    const char c = m_text[m_pos];
    if (c == '"') {
      t.kind = Token::kString;
      t.text = _string();
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      t.kind = Token::kWord;
      while (m_pos < m_text.size() &&
             (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
        t.text += m_text[m_pos++];
    } else {
      t.kind = Token::kPunct;
      t.text = std::string(1, c);
      ++m_pos;
    }
    return t;
  }

  // A quoted text: "" stands for one quote, and the C escapes the resource
  // compiler knows are resolved.
  std::string _string() {
    std::string value;
    ++m_pos;
    for (;;) {
      if (m_pos >= m_text.size() || m_text[m_pos] == '\n') throw ScriptError(m_line, "unterminated string");
      const char c = m_text[m_pos++];
      if (c == '"') {
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
          value += '"';
          ++m_pos;
          continue;
        }
        return value;
      }
      if (c != '\\') {
        value += c;
        continue;
      }
      if (m_pos >= m_text.size()) throw ScriptError(m_line, "unterminated string");
      const char e = m_text[m_pos++];
      switch (e) {
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'a': value += '\b'; break;  // the resource compiler's right-align mark in menus
        case '\\': value += '\\'; break;
        case '"': value += '"'; break;
        default: throw ScriptError(m_line, std::string("unknown escape \\") + e);
      }
    }
  }

  const std::string& m_text;
  size_t m_pos = 0;
  int m_line = 1;
};

// The value as a C++ string literal.
std::string _literal(const std::string& value) {
  std::string out = "\"";
  for (unsigned char c : value) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Reads the statements and writes their tables.
class Translator {
 public:
  explicit Translator(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

  // The definitions and the registration calls, in the script's order.
  void run(std::ostream& tables, std::ostream& registrations) {
    while (_peek().kind != Token::kEnd) {
      const Token name = _next();
      if (name.kind != Token::kWord) throw ScriptError(name.line, "a resource name is expected, not '" + name.text + "'");
      const Token type = _next();
      if (type.text == "ICON") {
        _expectString("the icon's file");
      } else if (type.text == "MENU") {
        _menu(name.text, tables, registrations);
      } else if (type.text == "DIALOG" || type.text == "DIALOGEX") {
        _dialog(name.text, type.text == "DIALOGEX", tables, registrations);
      } else {
        throw ScriptError(type.line, "the Linux port has no " + type.text + " resources");
      }
    }
  }

 private:
  const Token& _peek() const { return m_tokens[m_next]; }
  Token _next() {
    const Token& t = m_tokens[m_next];
    if (t.kind != Token::kEnd) ++m_next;
    return t;
  }
  bool _accept(const char* text) {
    if (_peek().kind == Token::kString || _peek().text != text) return false;
    ++m_next;
    return true;
  }
  void _expect(const char* text) {
    if (!_accept(text)) throw ScriptError(_peek().line, std::string("'") + text + "' is expected, not '" + _peek().text + "'");
  }
  std::string _expectString(const char* what) {
    const Token t = _next();
    if (t.kind != Token::kString) throw ScriptError(t.line, std::string(what) + " is expected as a quoted text");
    return t.text;
  }
  bool _begin() { return _accept("BEGIN") || _accept("{"); }
  bool _end() { return _accept("END") || _accept("}"); }

  // A numeric expression in C syntax: operands joined by | + - &, each with
  // an optional unary - or ~, or in parentheses. The text goes to the C++
  // compiler unchanged, so ids and styles come from the same headers.
  std::string _expression() {
    std::string out;
    for (;;) {
      while (_peek().text == "-" || _peek().text == "~") out += _next().text;
      const Token t = _next();
      if (t.text == "(") {
        out += "(" + _expression();
        _expect(")");
        out += ")";
      } else if (t.kind == Token::kWord && t.text != "NOT") {
        out += t.text;
      } else {
        throw ScriptError(t.line, "a number or name is expected, not '" + t.text + "'");
      }
      const std::string& op = _peek().text;
      if (_peek().kind != Token::kPunct || (op != "|" && op != "+" && op != "-" && op != "&")) return out;
      out += " " + _next().text + " ";
    }
  }

  void _menu(const std::string& name, std::ostream& tables, std::ostream& registrations) {
    if (!_begin()) throw ScriptError(_peek().line, "the menu's BEGIN is expected (menu options are not supported)");
    std::vector<std::string> items;
    while (!_end()) {
      const Token t = _next();
      if (t.text != "POPUP") throw ScriptError(t.line, "the Linux port's menu strip holds popups only, not " + t.text);
      const std::string text = _expectString("the popup's text");
      if (!_begin()) throw ScriptError(_peek().line, "the popup's BEGIN is expected (popup options are not supported)");
      std::vector<std::string> entries;
      while (!_end()) {
        const Token item = _next();
        if (item.text == "POPUP") throw ScriptError(item.line, "the Linux port has no popups inside popups");
        if (item.text != "MENUITEM") throw ScriptError(item.line, "MENUITEM is expected, not " + item.text);
        if (_accept("SEPARATOR")) {
          entries.push_back("{MF_SEPARATOR, 0, nullptr, 0}");
          continue;
        }
        const std::string itemText = _expectString("the item's text");
        _expect(",");
        const std::string id = _expression();
        if (_accept(",")) throw ScriptError(item.line, "menu item options are not supported by the Linux port");
        entries.push_back("{MF_STRING, static_cast<UINT>(" + id + "), " + _literal(itemText) + ", 0}");
      }
      items.push_back("{MF_POPUP, 0, " + _literal(text) + ", " + std::to_string(entries.size()) + "}");
      items.insert(items.end(), entries.begin(), entries.end());
    }
    const std::string table = "kMenu" + std::to_string(m_count++);
    tables << "const qnMenuItemTemplate " << table << "Items[] = {\n";
    for (const std::string& item : items) tables << "    " << item << ",\n";
    tables << "};\nconst qnMenuTemplate " << table << " = {" << items.size() << ", " << table << "Items};\n\n";
    registrations << "    qnPlatformRegisterResource(" << name << ", RT_MENU, &" << table << ", sizeof(" << table
                  << "));\n";
  }

  void _dialog(const std::string& name, bool extended, std::ostream& tables, std::ostream& registrations) {
    std::string rect[4];
    for (int i = 0; i < 4; ++i) {
      if (i) _expect(",");
      rect[i] = _expression();
    }
    if (extended && _accept(",")) _expression();  // help id: the port has no help
    std::string style = "WS_POPUP | WS_BORDER | WS_SYSMENU";  // the resource compiler's default
    std::string caption = "nullptr", font = "nullptr", points = "0";
    std::string extra;
    for (;;) {
      const Token t = _peek();
      if (_accept("STYLE")) {
        style = _expression();
      } else if (_accept("CAPTION")) {
        caption = _literal(_expectString("the caption"));
        extra += " | WS_CAPTION";
      } else if (_accept("FONT")) {
        points = _expression();
        _expect(",");
        font = _literal(_expectString("the font's name"));
        if (_accept(",")) throw ScriptError(t.line, "font weight, italic and character set are not supported");
        extra += " | DS_SETFONT";
      } else if (_begin()) {
        break;
      } else {
        throw ScriptError(t.line, "the Linux port's dialogs have no " + t.text + " statement");
      }
    }
    std::vector<std::string> items;
    while (!_end()) {
      const Token control = _next();
      std::string kind, base;
      if (control.text == "LTEXT") {
        kind = "QN_DLG_STATIC", base = "SS_LEFT";
      } else if (control.text == "CTEXT") {
        kind = "QN_DLG_STATIC", base = "SS_CENTER";
      } else if (control.text == "PUSHBUTTON") {
        kind = "QN_DLG_BUTTON", base = "BS_PUSHBUTTON";
      } else if (control.text == "DEFPUSHBUTTON") {
        kind = "QN_DLG_BUTTON", base = "BS_DEFPUSHBUTTON";
      } else {
        throw ScriptError(control.line, "the Linux port's dialogs have no " + control.text + " control");
      }
      const std::string text = _literal(_expectString("the control's text"));
      std::string fields[5];  // id, x, y, cx, cy
      for (std::string& field : fields) {
        _expect(",");
        field = _expression();
      }
      std::string controlStyle = base;
      if (_accept(",")) {
        controlStyle += " | " + _expression();
        if (_accept(",")) throw ScriptError(control.line, "extended control styles are not supported by the Linux port");
      }
      items.push_back("{" + kind + ", static_cast<DWORD>(" + controlStyle + "), " + fields[0] + ", " + fields[1] +
                      ", " + fields[2] + ", " + fields[3] + ", " + fields[4] + ", " + text + "}");
    }
    const std::string table = "kDialog" + std::to_string(m_count++);
    tables << "const qnDialogItemTemplate " << table << "Items[] = {\n";
    for (const std::string& item : items) tables << "    " << item << ",\n";
    tables << "};\nconst qnDialogTemplate " << table << " = {static_cast<DWORD>(" << style << extra << "),\n    "
           << rect[0] << ", " << rect[1] << ", " << rect[2] << ", " << rect[3] << ", " << caption << ", " << font
           << ", " << points << ", " << items.size() << ", " << table << "Items};\n\n";
    registrations << "    qnPlatformRegisterResource(" << name << ", RT_DIALOG, &" << table << ", sizeof(" << table
                  << "));\n";
  }

  std::vector<Token> m_tokens;
  size_t m_next = 0;
  int m_count = 0;
};

// The system headers a script names stand for the port's one header.
std::string _portDirective(const std::string& line) {
  for (const char* header : {"<windows.h>", "<winres.h>", "<winresrc.h>"}) {
    const size_t at = line.find(header);
    if (at != std::string::npos && line.find("include") != std::string::npos && line.find("include") < at)
      return "#include \"platform/win32_api.h\"";
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: rc_tables <script.rc> <output.cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "rc_tables: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::string script = text.str();
  std::ostringstream out;
  try {
    std::vector<std::string> preprocessor;
    Lexer lexer(script);
    Translator translator(lexer.run(&preprocessor));
    std::ostringstream tables, registrations;
    translator.run(tables, registrations);
    out << "// Written by rc_tables from " << argv[1] << ". Do not edit: change the script.\n";
    for (const std::string& line : preprocessor) out << _portDirective(line) << "\n";
    out << "\nnamespace {\n\n" << tables.str() << "struct Registration {\n  Registration() {\n"
        << registrations.str() << "  }\n} g_registration;\n\n}  // namespace\n";
  } catch (const ScriptError& e) {
    std::cerr << argv[1] << ":" << e.line << ": error: " << e.what() << "\n";
    return 1;
  }
  // Written only when it changes, so that an unchanged script rebuilds nothing.
  std::ifstream old(argv[2], std::ios::binary);
  std::stringstream previous;
  if (old) previous << old.rdbuf();
  if (!old || previous.str() != out.str()) {
    old.close();
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) {
      std::cerr << "rc_tables: cannot write " << argv[2] << "\n";
      return 1;
    }
  }
  return 0;
}
