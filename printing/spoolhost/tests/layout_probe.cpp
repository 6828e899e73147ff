// Reads and writes the shared records for the independent encoder of layout_test.py:
//   layout_probe command FILE   prints the fields of a 1606-byte command, one "name=value" a line
//   layout_probe status FILE    writes a 568-byte status record with fixed values
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "printing/queue_records.h"

using namespace printing;

namespace {

// Returns 2 before printing anything when the file's length is not exactly that of the record. A
// path that cannot be opened reads as zero bytes, so it ends the same way.
int printCommand(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    SubmitJobCommand c{};
    if (bytes.size() != sizeof c) return 2;
    // Copying into a real object avoids reading the char buffer through a cast pointer; the size
    // check above keeps the copy within the buffer.
    std::memcpy(&c, bytes.data(), sizeof c);
    std::printf("name=%s\n", loadText(c.name).c_str());
    std::printf("app=%u\njob=%u\nflags=%u\ncopies=%u\n", c.appCode(), c.jobId(), c.flagBits(),
                c.copyCount());
    std::printf("values=%u,%u,%u\n", c.clientValue(1), c.clientValue(2), c.clientValue(3));
    std::printf("client=%s\nfile=%s\n", loadText(c.client_name).c_str(),
                loadText(c.job_file).c_str());
    std::printf("text1=%s\ntext2=%s\n", loadText(c.client_text1).c_str(),
                loadText(c.client_text2).c_str());
    // The document name is held as UTF-16, so it is converted to print as UTF-8.
    std::printf("document=%s\nlanguage=%s\n",
                platform::utf16ToUtf8(loadText16(c.document_name)).c_str(),
                loadText(c.language).c_str());
    return 0;
}

int writeStatus(const char* path) {
    // Value-initialised, so fields not set below do not carry stack leftovers into the file.
    StatusUpdateRecord r{};
    r.kind = 6;
    r.job_id = 4242;
    r.app_code = applicationCode("SR9");
    storeText(r.document_name, "Quarterly report");
    // Both dates have fractions that a binary double holds exactly (.5 and .75), so a reader can
    // compare them without a tolerance.
    r.setSubmitDate(45351.5);
    r.setStartDate(45351.75);
    r.page = 3;
    r.copies = 2;
    r.percent = 40;
    r.process_id = 777;
    r.queued_jobs = 5;
    std::ofstream out(path, std::ios::binary);
    // Writes the object's own bytes, so offsets and byte order are the compiled struct's.
    out.write(reinterpret_cast<const char*>(&r), sizeof r);
    return out ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string mode = argv[1];
    if (mode == "command") return printCommand(argv[2]);
    if (mode == "status") return writeStatus(argv[2]);
    return 2;
}
