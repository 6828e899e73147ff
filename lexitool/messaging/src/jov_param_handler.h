#pragma once
// Turns a message's jov_params element into the download program's parameter file and
// arguments.
//
// The job name comes from the server (the folder of the message's detail file) and becomes a
// folder, a registry key and an argument, so only [A-Za-z0-9._-], at most kMaxJobNameBytes, and
// never "." or "..", is accepted; anything else writes and starts nothing.
#include <string>
#include <vector>

#include "messaging/interfaces.h"
#include "stringex/WTokenReplacer.h"
#include "workflow.h"

inline constexpr std::size_t kMaxJobNameBytes = 64;
inline constexpr const char* kParamFileName = "jov_params.xml";

bool IsValidJobName(const std::string& name);
// Escapes "&" where it starts no reference, quotes the title attribute, puts the XML declaration
// in front and lower-cases the upper-case tag names of the parameter file.
WStringEx NormalizeElementText(const char* text);

namespace VTRQMX {

class CJovParamHandler {
public:
    virtual ~CJovParamHandler() = default;

    bool ProcessJOVElement(const char* product_key, IQMX_UIBase* log,
                           const WTokenReplacer& replacer, IWorkflowProvider* provider,
                           const char* element, std::int32_t length, const char* detail_path,
                           bool silent);
    bool WriteParamFile();
    // The arguments as the Part's command line shows them, for logs; empty when there is no file.
    WStringEx GetCommandLine() const;
    // The arguments as they are passed: "-file=<path>" and "-launch=2".
    std::vector<std::string> GetArguments() const;

    bool ConvertElementText(const char* element, std::int32_t length);
    void DeriveJobName();
    bool PrepareJobFolder();

    const WStringEx& GetElementText() const { return m_element; }
    const WStringEx& GetJobName() const { return m_job_name; }
    const WStringEx& GetJobFolder() const { return m_job_folder; }
    const WStringEx& GetParamFile() const { return m_param_file; }

private:
    void logProcessCall(std::int32_t length) const;
    void log(const char* text) const;

    IWorkflowProvider* m_provider = nullptr;
    IQMX_UIBase* m_log = nullptr;
    WStringEx m_product_key;
    WStringEx m_element;
    WStringEx m_job_folder;
    WStringEx m_param_file;
    WStringEx m_detail_path;
    WStringEx m_source_id;
    bool m_silent = false;
    WStringEx m_job_name;
};

}  // namespace VTRQMX
