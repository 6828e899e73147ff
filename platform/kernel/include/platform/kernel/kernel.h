#pragma once
// The kernel object services in one include.
#include "platform/kernel/critical_section.h"
#include "platform/kernel/file.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/mapping.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"
