// The data-file chooser behind F9 over an arbitrary InfoFile, which may have
// changed in any way since the viewer opened it, and arbitrary keys: no
// fault, no access outside what the program owns, no endless loop, and the
// viewer left as the chooser promises.
//
// Input: a count of keys and the keys, a count of repeats, the InfoFile's 5
// header bytes, then the bytes after its ScreenSaveArea (the DataFileRecords),
// repeated so many times more, up to 255 records: lists longer than the
// WorkArea holds come from small inputs. Records may name C:\HELP.HLP and
// C:\OTHER.HLP, which exist.
#include <vector>

#include "common.h"
#include "copy/copy.h"
#include "core/workarea.h"
#include "helpdb/format.h"
#include "helpdb/helpdb.h"
#include "viewer/viewer.h"
#include "writer/writer.h"

namespace {

namespace scan = viewer::scan;

// The chooser's keys, F1 among them, and one it ignores.
constexpr std::uint8_t Keys[] = {scan::Esc,  scan::Enter, scan::Up,  scan::Down, scan::F1,
                                 scan::PgUp, scan::PgDn,  scan::Home, scan::End, scan::F10};
constexpr unsigned KeyCount = sizeof Keys;

// A data file whose default section is long enough to scroll.
writer::Bytes Help(const char* title) {
    writer::DataFileSource source;
    source.defaultText = std::string(title) + "\r";
    for (int line = 0; line < 30; ++line) source.defaultText += "line \x05link\x04\r";
    source.sections = {{"LINK", "linked\r"}};
    return writer::BuildDataFile(source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    constexpr unsigned MostKeys = 48;
    auto keys = in.Take(in.Byte() % (MostKeys + 1));
    const unsigned repeats = in.Byte();
    auto header = in.Take(helpdb::InfoHeaderSize);
    auto records = in.Rest();

    fuzz::Pc pc;
    pc.WriteFile("OTHER.HLP", Help("other"));
    pc.OpenHelp(Help("help"));
    viewer::SetUpWindow();
    if (!viewer::LookUpAndShow()) fuzz::Finding("the default section of a readable file did not load");

    // The InfoFile as it is when F9 is pressed.
    writer::Bytes info(header.begin(), header.end());
    if (!records.empty()) {
        info.resize(helpdb::RecordsOffset, 0);
        constexpr std::size_t MostRecordBytes = helpdb::MaxDataFiles * helpdb::RecordSize;
        for (unsigned r = 0; r <= repeats && info.size() - helpdb::RecordsOffset < MostRecordBytes; ++r)
            info.insert(info.end(), records.begin(), records.end());
    }
    pc.WriteFile("VELKAR.INI", info);

    sim::KeyScript script;
    for (std::uint8_t k : keys) script.Key(Keys[k % KeyCount]);
    script.Key(scan::Esc);  // ends a chooser the keys left open
    pc.machine.SetEventSource(&script);

    const auto historyBefore = copy::Self().viewer.historyTop;
    viewer::Result result = viewer::Result::Continue;
    try {
        result = viewer::ShowDataFileChooser();
    } catch (const sim::ScriptExhausted&) {
        // The chooser asked for more keys than the input has: it was still
        // waiting, which is no fault.
        pc.machine.SetEventSource(nullptr);
        return 0;
    }
    pc.machine.SetEventSource(nullptr);

    const auto& v = copy::Self().viewer;
    if (v.activeKeyTable != viewer::KeyTableId::Main) fuzz::Finding("the chooser left its key table in force");
    if (v.historyTop > 24) fuzz::Finding("the history passed its 25 slots");
    if (result == viewer::Result::Continue && v.historyTop > historyBefore)
        fuzz::Finding("the chooser left its view on the history");
    if (result == viewer::Result::Continue) helpdb::CloseDataFile();
    return 0;
}
