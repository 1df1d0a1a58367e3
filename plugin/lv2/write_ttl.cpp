// Writes the bundle's description at build time: manifest.ttl and tembrix.ttl, their control
// ports from the relay's settings table (control_ports.h), so that ports, defaults and ranges are
// the settings file's.
//
//     tembrix-lv2-ttl BUNDLE_FOLDER BINARY MINOR MICRO
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "plugin/lv2/control_ports.h"

namespace tembrix::lv2 {
namespace {

// These go at the head of tembrix.ttl only; manifestText declares the two prefixes it needs
// itself. A Turtle name with an undeclared prefix does not parse, so a new vocabulary in
// pluginText needs its line here.
constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

// A Turtle string's text: quotes and backslashes escaped.
std::string quoted(const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        // The backslash goes in ahead of the character it escapes: the three characters a"b come
        // out as "a\"b" with the outer quotes.
        if (*c == '"' || *c == '\\') out += '\\';
        out += *c;
    }
    return out + "\"";
}

// Writes one bracketed port description with no separator before or after it; pluginText puts in
// the commas and the closing full stop.
void writeControlPort(std::ostream& out, uint32_t index, const NumericSetting& setting, const ControlPortText& text) {
    // The default is read out of a freshly made RelaySettings through the setting's member
    // pointer, so a changed start value there reaches the port at the next build without an edit
    // here.
    const int32_t value = RelaySettings{}.*setting.field;
    out << "    [\n        a lv2:InputPort, lv2:ControlPort ;\n";
    out << "        lv2:index " << index << " ;\n";
    out << "        lv2:symbol " << quoted(text.symbol) << " ;\n";
    out << "        lv2:name " << quoted(text.name) << " ;\n";
    out << "        lv2:default " << value << " ;\n";
    out << "        lv2:minimum " << setting.min << " ;\n";
    out << "        lv2:maximum " << setting.max << " ;\n";
    switch (controlKind(setting, text)) {
    case ControlKind::kToggle: out << "        lv2:portProperty lv2:toggled, lv2:integer ;\n"; break;
    case ControlKind::kInteger: out << "        lv2:portProperty lv2:integer ;\n"; break;
    // A label's position in the table is the value it stands for, counted from 0, so the labels
    // must keep the order of the setting's values. A null label ends the list early: two labels
    // and then a null give scale points 0 and 1.
    case ControlKind::kEnumeration:
        out << "        lv2:portProperty lv2:integer, lv2:enumeration ;\n";
        for (std::size_t v = 0; v < text.labels.size() && text.labels[v] != nullptr; ++v)
            out << "        lv2:scalePoint [ rdfs:label " << quoted(text.labels[v]) << " ; rdf:value " << v << " ] ;\n";
        break;
    }
    // Made a std::string so that the text is compared and not the pointers. Only "ms" gets a unit
    // line; a port with another unit or none is written without one.
    if (text.unit != nullptr && std::string(text.unit) == "ms") out << "        units:unit units:ms ;\n";
    out << "    ]";
}

// A part of the version as the build gives it: decimal digits only, within an int; else -1.
int versionNumber(const char* text) {
    // An empty argument is turned away here as well, since its terminating zero is below '0'.
    if (*text < '0' || *text > '9') return -1;  // strtol would take a sign or white space
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise make a good number fail.
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    // "12" gives 12, and "1x" gives -1 because the scan stops at the x. "3000000000" gives -1
    // either way: through the INT_MAX test where long has 64 bits, through errno where it has 32.
    return *end != '\0' || errno != 0 || n > INT_MAX ? -1 : static_cast<int>(n);
}

// Composes the whole of tembrix.ttl in memory: the prefixes, the two tuning parameters, then the
// plugin with its ports. Nothing is written to disk here, so main can have the text ready before
// it opens the file.
std::string pluginText(int minor, int micro) {
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << kTuningFolderUri << ">\n    a lv2:Parameter ;\n    rdfs:label \"Tuning folder\" ;\n"
        << "    rdfs:comment \"The folder whose *.tux tuning files the relay chooses from.\" ;\n"
        << "    rdfs:range atom:Path .\n\n";
    out << "<" << kTuningFilesUri << ">\n    a lv2:Parameter ;\n    rdfs:label \"Tuning files\" ;\n"
        << "    rdfs:comment \"The chosen tuning files of the folder, their names separated by commas or line "
           "ends.\" ;\n"
        << "    rdfs:range atom:String .\n\n";
    // The plugin is a single Turtle statement, its properties parted by semicolons. lv2:port comes
    // last because its list of ports is left open here: the loop below goes on with it and the
    // full stop after the loop closes it.
    out << "<" << kPluginUri << ">\n"
        << "    a lv2:Plugin, lv2:MIDIPlugin ;\n"
        << "    doap:name \"Tembrix\" ;\n"
        << "    rdfs:comment \"Retunes live playing to just intonation: every note goes out on the channel of its "
           "pitch class, and pitch bends on those channels glide to the best tuning and key for the notes "
           "sounding.\" ;\n"
        << "    lv2:minorVersion " << minor << " ;\n    lv2:microVersion " << micro << " ;\n"
        << "    lv2:requiredFeature urid:map ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable, log:log, work:schedule, state:mapPath ;\n"
        << "    lv2:extensionData state:interface, work:interface ;\n"
        << "    patch:writable <" << kTuningFolderUri << ">, <" << kTuningFilesUri << "> ;\n"
        << "    lv2:port [\n"
        << "        a lv2:InputPort, atom:AtomPort ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports midi:MidiEvent, patch:Message ;\n"
        << "        lv2:designation lv2:control ;\n"
        << "        lv2:index " << kMidiInPort << " ;\n"
        << "        lv2:symbol \"midi_in\" ;\n"
        << "        lv2:name \"MIDI in\" ;\n"
        << "    ], [\n"
        << "        a lv2:OutputPort, atom:AtomPort ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports midi:MidiEvent, patch:Message ;\n"
        << "        lv2:designation lv2:control ;\n"
        << "        rsz:minimumSize 65536 ;\n"
        << "        lv2:index " << kMidiOutPort << " ;\n"
        << "        lv2:symbol \"midi_out\" ;\n"
        << "        lv2:name \"MIDI out\" ;\n"
        << "    ]";
    // k runs in port order, and kControlSettings[k] says which row of the settings table that port
    // shows. Indexes follow on from kFirstControlPort without gaps. The port text is dereferenced
    // unchecked, so a setting listed in kControlSettings must have an entry that controlPortText
    // finds by its key.
    for (std::size_t k = 0; k < kControlCount; ++k) {
        const NumericSetting& setting = kNumericSettings[kControlSettings[k]];
        out << ", ";
        writeControlPort(out, kFirstControlPort + static_cast<uint32_t>(k), setting, *controlPortText(setting.key));
    }
    out << " .\n";
    return out.str();
}

std::string manifestText(const std::string& binary) {
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
        << "<" << kPluginUri << ">\n    a lv2:Plugin ;\n"
        << "    lv2:binary <" << binary << "> ;\n"
        << "    rdfs:seeAlso <tembrix.ttl> .\n";
    return out.str();
}

// Replaces a file that is already there, and does not create missing folders, so the bundle folder
// must exist beforehand. Binary mode keeps the line ends as plain line feeds on every platform.
bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check because the text may still sit in the stream's buffer: a full disk
    // may show only when it is flushed. A failed open leaves the stream in the same failed state,
    // so one check covers both.
    out.close();
    if (out) return true;
    std::fprintf(stderr, "tembrix-lv2-ttl: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace
}  // namespace tembrix::lv2

// Exits with 2 for wrong arguments, 1 when a file could not be written and 0 when both were, so
// that a build step can stop on failure.
int main(int argc, char** argv) {
    using namespace tembrix::lv2;
    if (argc != 5) {
        std::fprintf(stderr, "usage: tembrix-lv2-ttl BUNDLE_FOLDER BINARY MINOR MICRO\n");
        return 2;
    }
    // Both numbers are checked before either file is opened, so a bad version leaves an existing
    // bundle's description as it was.
    const int minor = versionNumber(argv[3]), micro = versionNumber(argv[4]);
    if (minor < 0 || micro < 0) {
        std::fprintf(stderr, "tembrix-lv2-ttl: MINOR and MICRO are whole numbers, not \"%s\" and \"%s\"\n", argv[3],
                     argv[4]);
        return 2;
    }
    const std::string folder = argv[1];
    // The && leaves tembrix.ttl unwritten once the manifest has failed; writeFile has by then
    // named the path on stderr.
    const bool ok = writeFile(folder + "/manifest.ttl", manifestText(argv[2])) &&
                    writeFile(folder + "/tembrix.ttl", pluginText(minor, micro));
    return ok ? 0 : 1;
}
