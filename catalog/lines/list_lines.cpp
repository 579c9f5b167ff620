// The lines of the two lists.
#include "catalog/lines/list_lines.h"

#include "catalog/text/columns.h"

namespace quorvel {

// The path goes last because PathColumn finds it by counting columns back from the end of a line;
// text added after it would change which file is opened.
std::u16string CatalogLine(const CatalogRecord& record) {
  std::u16string line;
  line.reserve(kCatalogLineColumns);
  AppendFitted(record.Title, kTitleColumns, line);
  AppendFitted(RelativePath(record), kPathColumns, line);
  return line;
}

// The remarks stand between title and path, which makes 60 + 74 + 31 = 165 columns. The path still
// ends the line, so PathColumn reads both kinds of line alike.
std::u16string ResultLine(const CatalogRecord& record) {
  std::u16string line;
  line.reserve(kResultLineColumns);
  AppendFitted(record.Title, kTitleColumns, line);
  AppendFitted(record.Remarks, kRemarksColumns, line);
  AppendFitted(RelativePath(record), kPathColumns, line);
  return line;
}

// Both pieces are trimmed before they reach the fitter, so that padding in a field does not part
// them from the backslash, which is added even when a piece is empty. All three parts go into one
// fitter and so share its columns.
void AddRelativePath(Cp932Fitter& fitter, std::string_view group_code, std::string_view file_name) {
  fitter.Add(TrimSpacesCp932(MidCp932(group_code, 2, kFolderChars)));
  fitter.Add("\\");
  fitter.Add(TrimSpacesCp932(file_name));
}

// Has to cut, trim and join just as the CP932 overload does, or the same record would show
// different paths in the two encodings.
void AddRelativePath(Utf8Fitter& fitter, std::string_view group_code, std::string_view file_name) {
  fitter.Add(TrimSpacesUtf8(MidUtf8(group_code, 2, kFolderChars)));
  fitter.Add("\\");
  fitter.Add(TrimSpacesUtf8(file_name));
}

namespace {

// The fitting of each encoding.
struct Cp932Text {
  using Fitter = Cp932Fitter;
  // Has to be constexpr, since it sizes the line buffers on the stack.
  static constexpr size_t Bytes(int32_t width) { return FittedBytes(width); }
  static char* Fit(std::string_view item, int32_t width, Controls controls, char* out) {
    return WriteFittedCp932(item, width, controls, out);
  }
};
struct Utf8Text {
  using Fitter = Utf8Fitter;
  static constexpr size_t Bytes(int32_t width) { return Utf8FittedBytes(width); }
  static char* Fit(std::string_view item, int32_t width, Controls controls, char* out) {
    return WriteFittedUtf8(item, width, controls, out);
  }
};

// The relative path's column after the text columns already written up to `end`.
template <typename Text>
char* FinishWithPath(const std::string_view (&items)[4], Controls controls, char* end) {
  typename Text::Fitter path(end, kPathColumns, controls);
  AddRelativePath(path, items[0], items[1]);
  return path.Finish();
}

template <typename Text>
void WriteCatalogLine(const std::string_view (&items)[4], Controls controls, bool text,
                      HeldLines& lines) {
  char line[Text::Bytes(kCatalogLineColumns)];
  char* end = Text::Fit(items[2], kTitleColumns, controls, line);
  end = FinishWithPath<Text>(items, controls, end);
  // The view points into the local buffer, which is gone once this function returns.
  lines.Add(std::string_view(line, static_cast<size_t>(end - line)), text);
}

template <typename Text>
void WriteResultLine(const std::string_view (&items)[4], Controls controls, bool text,
                     HeldLines& lines) {
  char line[Text::Bytes(kResultLineColumns)];
  char* end = Text::Fit(items[2], kTitleColumns, controls, line);
  end = Text::Fit(items[3], kRemarksColumns, controls, end);
  end = FinishWithPath<Text>(items, controls, end);
  lines.Add(std::string_view(line, static_cast<size_t>(end - line)), text);
}

}  // namespace

// A list draws a control character as a space itself, and keeps it in the line.
void AddCatalogLine(const std::string_view (&items)[4], bool utf8, std::optional<Controls> text,
                    HeldLines& lines) {
  // Without a text form the line goes into a block and keeps its control characters. Text may ask
  // for kKept too, so text.has_value() is passed along to tell the two apart.
  const Controls controls = text.value_or(Controls::kKept);
  if (utf8) {
    WriteCatalogLine<Utf8Text>(items, controls, text.has_value(), lines);
  } else {
    WriteCatalogLine<Cp932Text>(items, controls, text.has_value(), lines);
  }
}

// Only the result line reads items[3], the remarks; both kinds read the other three.
void AddResultLine(const std::string_view (&items)[4], bool utf8, std::optional<Controls> text,
                   HeldLines& lines) {
  const Controls controls = text.value_or(Controls::kKept);
  if (utf8) {
    WriteResultLine<Utf8Text>(items, controls, text.has_value(), lines);
  } else {
    WriteResultLine<Cp932Text>(items, controls, text.has_value(), lines);
  }
}

}  // namespace quorvel
