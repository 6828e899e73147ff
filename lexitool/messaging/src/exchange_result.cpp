/*
 * Turns an exchange's result code into text: empty on success, a fixed sentence for each known
 * failure and a general one for other codes. A detail, when there is one, follows after " - ".
 */
#include "messaging/exchange_result.h"

WStringEx ExchangeResult::GetText() const {
    if (m_code == kSuccess) return WStringEx();
    const char* text = "Uknown error occured";
    switch (m_code) {
        case kNoResponse:
            text = "No response from server";
            break;
        case kNoDocument:
            text = "Error using MSXML2";
            break;
        case kInvalidXml:
            text = "Response is invalid XML";
            break;
        case kExtractionFailed:
            text = "Error extracting messages";
            break;
        default:
            break;
    }
    WStringEx result(text);
    if (!m_detail.IsEmpty()) {
        result.Append(" - ");
        result.Append(m_detail);
    }
    return result;
}
