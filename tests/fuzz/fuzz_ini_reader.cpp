// The ini reader on arbitrary text, and the persons file's values through a
// write and a read.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "ini_file.h"
#include "persons_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto pieces = SplitPieces(data, size);
    const auto text = [&](std::size_t i) {
        return i < pieces.size()
                   ? std::string(reinterpret_cast<const char*>(pieces[i].data()), pieces[i].size())
                   : std::string();
    };

    // Any text reads; what is written back reads back to the same text. A
    // stray CR in a line that is neither key nor section may settle on the
    // second pass, which changes no key, so line ends are left out here.
    IniFile ini;
    ini.FromText(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string once = ini.ToText();
    IniFile again;
    again.FromText(once);
    const auto withoutCr = [](std::string s) {
        std::erase(s, '\r');
        return s;
    };
    FUZZ_CHECK(withoutCr(again.ToText()) == withoutCr(once));

    // Lookups of any section and key, with any buffer size.
    const std::string section = text(0);
    const std::string key = text(1);
    const std::size_t buffer = pieces.size() > 2 ? pieces[2].size() : 259;
    const std::string got = ini.GetString(section, key, text(3), buffer);
    FUZZ_CHECK(buffer == 0 ? got.empty() : got.size() < buffer);
    (void)ini.GetInt(section, key, 7);

    // A name or place saved in the persons file reads back unchanged, as long
    // as it fits the reader's buffer and holds no NUL, CR or LF.
    std::string value = text(4);
    if (value.size() <= 200 && value.find_first_of(std::string("\0\r\n", 3)) == std::string::npos) {
        IniFile persons;
        persons.FromText(once);
        persons.SetString(kPersonsSection, PersonsNameKey(5), EncodePersonsValue(value));
        IniFile reread;
        reread.FromText(persons.ToText());
        FUZZ_CHECK(reread.GetString(kPersonsSection, PersonsNameKey(5), "", kPersonsValueBuffer) ==
                   value);
    }
    return 0;
}
