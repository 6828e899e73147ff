/*
 * Keeps a document's output as an ordered list of parts, each a string or a spill buffer, and
 * hands them back piece by piece in the order they were added. Reading, the joined text and the
 * search for a failure all walk that same list.
 */
#include <string>

#include "platform/gdi/device.h"

namespace platform::gdi {

DocumentBytes::DocumentBytes() = default;
DocumentBytes::DocumentBytes(DocumentBytes&&) noexcept = default;
DocumentBytes& DocumentBytes::operator=(DocumentBytes&&) noexcept = default;
DocumentBytes::~DocumentBytes() = default;

void DocumentBytes::add(std::string text) {
    if (!text.empty()) m_parts.emplace_back(std::move(text));
}

void DocumentBytes::add(SpillBuffer spilled) {
    // A failed buffer is kept even when empty, because failure() can only report on parts that are
    // in the list.
    if (!spilled.empty() || spilled.failed()) m_parts.emplace_back(std::move(spilled));
}

bool DocumentBytes::empty() const { return m_parts.empty(); }

bool DocumentBytes::read(const std::function<bool(std::string_view)>& take) const {
    for (const auto& part : m_parts) {
        if (const auto* text = std::get_if<std::string>(&part)) {
            // A false from `take` ends the walk, so later parts are not offered.
            if (!take(*text)) return false;
        } else if (!std::get<SpillBuffer>(part).read(0, take)) {
            return false;
        }
    }
    return true;
}

std::string DocumentBytes::failure() const {
    for (const auto& part : m_parts)
        if (const auto* spilled = std::get_if<SpillBuffer>(&part); spilled && spilled->failed())
            return spilled->failure();
    return {};
}

std::string DocumentBytes::text() const {
    std::string all;
    (void)read([&](std::string_view piece) {
        all.append(piece);
        return true;
    });
    return all;
}

}  // namespace platform::gdi
