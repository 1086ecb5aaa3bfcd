#include "resources/rc_script.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

void PutU16(std::string* out, unsigned v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutU32(std::string* out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// An icon file with one 32-bit image: the colour rows bottom first (blue,
// green, red, alpha), then the transparency mask that older systems read.
std::string IconFile(const dlx::IconImage& icon) {
  const unsigned w = icon.width, h = icon.height;
  const unsigned maskRow = ((w + 31) / 32) * 4;
  const uint32_t imageSize = 40 + w * h * 4 + maskRow * h;
  std::string out;
  PutU16(&out, 0);  // icon directory
  PutU16(&out, 1);
  PutU16(&out, 1);
  out.push_back(static_cast<char>(w >= 256 ? 0 : w));  // directory entry
  out.push_back(static_cast<char>(h >= 256 ? 0 : h));
  out.push_back(0);
  out.push_back(0);
  PutU16(&out, 1);
  PutU16(&out, 32);
  PutU32(&out, imageSize);
  PutU32(&out, 6 + 16);
  PutU32(&out, 40);  // bitmap header; the height counts colour and mask
  PutU32(&out, w);
  PutU32(&out, h * 2);
  PutU16(&out, 1);
  PutU16(&out, 32);
  PutU32(&out, 0);
  PutU32(&out, w * h * 4 + maskRow * h);
  for (int k = 0; k < 4; ++k) PutU32(&out, 0);
  for (unsigned y = h; y-- > 0;)
    for (unsigned x = 0; x < w; ++x) {
      const uint8_t* p = &icon.rgba[(y * w + x) * 4];
      out.push_back(static_cast<char>(p[2]));
      out.push_back(static_cast<char>(p[1]));
      out.push_back(static_cast<char>(p[0]));
      out.push_back(static_cast<char>(p[3]));
    }
  for (unsigned y = h; y-- > 0;) {
    std::string row(maskRow, '\0');
    for (unsigned x = 0; x < w; ++x)
      if (icon.rgba[(y * w + x) * 4 + 3] == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    out += row;
  }
  return out;
}

// A quoted text of the script: quotes doubled, control characters and the
// upper half of the code page as octal escapes, so the script itself is ASCII.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"') {
      out += "\"\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

std::string DirectoryPart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

// Styles of the Windows controls and dialog frame.
constexpr const char* kDialogStyle = "DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU";
std::string ListBoxStyle(uint32_t style) {
  std::string s = "LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOINTEGRALHEIGHT";
  if (style & 1) s += " | LBS_EXTENDEDSEL";
  if (style & 2) s += " | LBS_SORT";
  return s;
}

}  // namespace

bool WriteResourceScript(const std::vector<dlx::Entry>& entries, const std::string& rcPath,
                         std::string* error) {
  std::ostringstream rc;
  rc << "// Made by dlxc from the resource source; do not edit.\n"
     << "#include <windows.h>\n\n";
  std::ostringstream strings;
  for (const dlx::Entry& e : entries) {
    if (e.kind == dlx::kString) {
      strings << "  " << e.id << ", "
              << Quoted(std::string(e.data.begin(), e.data.end())) << "\n";
    } else if (e.kind == dlx::kIcon) {
      dlx::IconImage icon;
      if (!dlx::DecodeIcon(e.data.data(), e.data.size(), &icon)) {
        *error = "icon " + std::to_string(e.id) + " is malformed";
        return false;
      }
      const std::string name = "icon" + std::to_string(e.id) + ".ico";
      std::ofstream out(DirectoryPart(rcPath) + name, std::ios::binary | std::ios::trunc);
      const std::string bytes = IconFile(icon);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out.flush()) {
        *error = DirectoryPart(rcPath) + name + ": cannot write";
        return false;
      }
      rc << e.id << " ICON \"" << name << "\"\n";
    } else if (e.kind == dlx::kDialog) {
      DialogTemplate d;
      if (!dlx::DecodeDialog(e.data.data(), e.data.size(), &d)) {
        *error = "dialog " + std::to_string(e.id) + " is malformed";
        return false;
      }
      rc << "\n" << e.id << " DIALOGEX 0, 0, " << d.width << ", " << d.height << "\n"
         << "STYLE " << kDialogStyle << "\n"
         << "CAPTION " << Quoted(d.caption) << "\n"
         << "FONT 8, \"MS Shell Dlg\"\nBEGIN\n";
      for (const DialogControl& c : d.controls) {
        const std::string box = std::to_string(c.x) + ", " + std::to_string(c.y) + ", " +
                                std::to_string(c.width) + ", " + std::to_string(c.height);
        switch (c.kind) {
          case ControlKind::kButton:
            rc << "  PUSHBUTTON " << Quoted(c.text) << ", " << c.id << ", " << box << ", WS_TABSTOP\n";
            break;
          case ControlKind::kListBox:
            rc << "  LISTBOX " << c.id << ", " << box << ", " << ListBoxStyle(c.style) << "\n";
            break;
          case ControlKind::kStatic:
            rc << "  LTEXT " << Quoted(c.text) << ", " << c.id << ", " << box << "\n";
            break;
        }
      }
      rc << "END\n";
    }
  }
  if (!strings.str().empty()) rc << "\nSTRINGTABLE\nBEGIN\n" << strings.str() << "END\n";
  std::ofstream out(rcPath, std::ios::binary | std::ios::trunc);
  out << rc.str();
  if (!out.flush()) {
    *error = rcPath + ": cannot write";
    return false;
  }
  return true;
}
