/*
 * Turns drawing activity into an ordered list of text lines that a test can compare with what it
 * expects. A device fixture owns a printer DC and a publisher, and links device and publisher both
 * ways: the device gets the publisher's address, then the publisher is told its device. Slots that
 * build a path also pass their points to the base class's note functions, so path tracking runs
 * alongside the log. A test must call initialize() before drawing, since construction alone does
 * not bind the DC.
 */
#pragma once
// A publisher that records every slot call as a line of text, and a drawing device on a 300 dpi
// printer DC that drives it through the output hooks.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device/graphics_interface.h"
#include "device/publisher.h"
#include "engine_fixture.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"

namespace spoolhost_test {

class RecordingPublisher : public spoolhost::CPublisher {
public:
    using CPublisher::CPublisher;
    std::vector<std::string> calls;
    // Handed to publishPolyline on each Polyline call, so a change affects only later polylines.
    ArrowStyle style;

    int MoveTo(DKLONG x, DKLONG y) override {
        noteMove({x, y});
        return add("MoveTo", x, y);
    }
    int LineTo(DKLONG x, DKLONG y) override {
        noteLine({x, y});
        return add("LineTo", x, y);
    }
    // Only the end point reaches the log; the control points go to noteCurve alone, so a test
    // cannot check them through calls.
    int CurveTo(const tagWTFMPOINT& c1, const tagWTFMPOINT& c2, const tagWTFMPOINT& end) override {
        noteCurve(c1, c2, end);
        return add("CurveTo", end.x, end.y);
    }
    int Transform(DKPS*) override { return add("Transform"); }
    int Polyline(DKPS* context, unsigned short flags, tagWTFMPOINT* points,
                 DKULONG count) override {
        // Logged before delegating, so anything recorded during publishPolyline comes after this
        // line. Flags 0x1A with 3 points give "Polyline 1A 3".
        calls.push_back("Polyline " + hex(flags) + " " + std::to_string(count));
        return publishPolyline(context, flags, points, count, style);
    }
    int Stroke() override { return add("Stroke"); }
    int NewPath() override {
        forgetPath();
        return add("NewPath");
    }
    int SetFillColor(DKPS*) override { return add("SetFillColor"); }
    int Paint(DKPS*, unsigned short flags) override {
        calls.push_back("Paint " + hex(flags));
        return 0;
    }
    int SetPattern(DKPS*) override { return add("SetPattern"); }
    int Fill(DKPS*) override { return add("Fill"); }
    int Gradient(DKPS*) override { return add("Gradient"); }
    int SetStrokeColor(DKPS*) override { return add("SetStrokeColor"); }
    int SetDash(DKPS*, unsigned char) override { return add("SetDash"); }
    int SetLineCap(DKPS*, unsigned char) override { return add("SetLineCap"); }
    int SetLineJoin(DKPS*, unsigned char) override { return add("SetLineJoin"); }
    int SetLineWidth(DKPS*, unsigned char) override { return add("SetLineWidth"); }
    int Rectangle(DKPS*, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) override {
        // Notes the outline as a move, three lines and a close, yet logs a single entry. For 0 0
        // 10 5 the corners run (0,0), (10,0), (10,5), (0,5).
        noteMove({x1, y1});
        noteLine({x2, y1});
        noteLine({x2, y2});
        noteLine({x1, y2});
        noteClose();
        calls.push_back("Rectangle " + std::to_string(x1) + " " + std::to_string(y1) + " " +
                        std::to_string(x2) + " " + std::to_string(y2));
        return 0;
    }
    int ClosePath() override {
        noteClose();
        return add("ClosePath");
    }
    int SaveState() override { return add("SaveState"); }
    int RestoreState() override { return add("RestoreState"); }
    void clipToPath(DKPS*, bool non_zero) override {
        calls.emplace_back(non_zero ? "Clip non-zero" : "Clip even-odd");
    }
    void concatTransform(const CTFMMATRIX&) override { calls.emplace_back("Concat"); }

    // The calls with runs of CurveTo folded into "CurveTo xN".
    std::vector<std::string> folded() const {
        std::vector<std::string> out;
        int run = 0;
        for (const auto& call : calls) {
            // True only when the match is at position 0, so this is a prefix test.
            if (call.rfind("CurveTo", 0) == 0) {
                ++run;
                continue;
            }
            if (run > 0) out.push_back("CurveTo x" + std::to_string(run));
            run = 0;
            out.push_back(call);
        }
        // A run is otherwise written only when a different call follows, so one that ends the list
        // needs this. MoveTo, CurveTo, CurveTo gives the MoveTo line, then "CurveTo x2".
        if (run > 0) out.push_back("CurveTo x" + std::to_string(run));
        return out;
    }

private:
    int add(const char* name) {
        calls.emplace_back(name);
        return 0;
    }
    int add(const char* name, DKLONG x, DKLONG y) {
        calls.push_back(std::string(name) + " " + std::to_string(x) + " " + std::to_string(y));
        return 0;
    }
    static std::string hex(unsigned short v) {
        // An unsigned short needs at most four hex digits plus the terminator here.
        char text[8];
        std::snprintf(text, sizeof text, "%X", v);
        return text;
    }
};

// A vector-output drawing device bound to a printer DC, publishing to a recording publisher.
struct HookedDevice : EngineFixture {
    RecordingPublisher publisher{engine};
    HDC dc = platform::gdi::createDeviceDC(platform::gdi::colourPrinter24());
    std::unique_ptr<spoolhost::CGraphicsInterface> device;

    HookedDevice()
        : device(std::make_unique<spoolhost::CGraphicsInterface>(
              engine, &publisher, 1, spoolhost::kDeviceKindPostScript)) {
        publisher.SetDevice(device.get());
    }
    ~HookedDevice() {
        // Members are destroyed after this body, so without the explicit reset the device would
        // outlive its DC.
        device.reset();
        DeleteDC(dc);
    }
    HookedDevice(const HookedDevice&) = delete;
    HookedDevice& operator=(const HookedDevice&) = delete;
    bool initialize() { return device->Initialize(dc, 0, 0) != 0; }
};

}  // namespace spoolhost_test
