#pragma once
// The result of a server exchange, an XML file function or the response processing: a code and
// a detail text.
#include <cstdint>

#include "stringex/WStringEx.h"

class ExchangeResult {
public:
    static constexpr std::int32_t kSuccess = 0;
    static constexpr std::int32_t kUnknownError = 1;
    static constexpr std::int32_t kNoResponse = 2;
    static constexpr std::int32_t kNoDocument = 3;
    static constexpr std::int32_t kInvalidXml = 4;
    static constexpr std::int32_t kExtractionFailed = 5;

    ExchangeResult() = default;
    explicit ExchangeResult(std::int32_t code) : m_code(code) {}
    ExchangeResult(std::int32_t code, const char* detail) : m_code(code), m_detail(detail) {}

    std::int32_t GetCode() const { return m_code; }
    const WStringEx& GetDetail() const { return m_detail; }
    bool Succeeded() const { return m_code == kSuccess; }
    // The code's fixed text (empty for success), then " - " and the detail when there is one.
    WStringEx GetText() const;

private:
    std::int32_t m_code = kSuccess;
    WStringEx m_detail;
};
