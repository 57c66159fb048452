#pragma once
// The flat interface between the booth and the camera-remote SDK. The application side
// never holds an SDK object: it passes indices, plain buffers, numbers and folder paths and
// receives integers; 1/0 means success/failure unless a function says otherwise.
//
// One process-wide state under one mutex, held for the whole of every call (a connect for
// its whole time-out, a capture for 250 ms plus its time-out). Device callbacks arrive on
// SDK threads, take only their own callback mutex and wake the waiting call through a
// condition variable; the lock order is always bridge mutex, then callback mutex.
//
// Every call clears the failure text on entry; a failing call that has a reason sets it,
// and `tazu_sony_last_error` copies it into the caller's buffer under the lock. Texts
// written into caller buffers are UTF-8 with a closing NUL, written only when they fit
// whole. Diagnostics go to standard error, one line each, "[CrSDK] " or "[CrSDK Callback] ".

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int32_t tazu_sony_start(void);
void tazu_sony_stop(void);
// Camera count, 0 when none was found, -1 on error. The enumeration lasts 1 to 30 seconds.
int32_t tazu_sony_scan(uint32_t seconds);
int32_t tazu_sony_model(int32_t index, char *buffer, int32_t length);
int32_t tazu_sony_connection_type(int32_t index, char *buffer, int32_t length);
int32_t tazu_sony_identity(int32_t index, char *buffer, int32_t length);
int32_t tazu_sony_connect(int32_t index, double timeoutSeconds);
int32_t tazu_sony_connected(void);
uint32_t tazu_sony_disconnect_code(void);
void tazu_sony_disconnect(void);
// Bytes one frame needs, -1 on error.
int32_t tazu_sony_live_view_size(void);
// Bytes copied, 0 when no frame is ready, -1 on error, -2 when the buffer is too small.
int32_t tazu_sony_live_view(uint8_t *buffer, uint32_t length, uint32_t *width, uint32_t *height);
int32_t tazu_sony_set_save_folder(const char *path, const char *prefix);
// 1 with the delivered JPEG's path written, 0 without a file, -1 on error.
int32_t tazu_sony_capture(char *path, int32_t length, double timeoutSeconds);
// Bytes of JSON written, -1 on error.
int32_t tazu_sony_properties(char *buffer, int32_t length);
int32_t tazu_sony_set_property(uint32_t code, uint64_t value);
// The byte length of the failure text (0 when there is none); the text and its NUL are
// copied into the buffer when they fit (a length of at least the result + 1).
int32_t tazu_sony_last_error(char *buffer, int32_t length);
// 1 when the SDK's USB adapters are installed where the SDK loads them from.
int32_t tazu_sony_adapters_installed(void);

#ifdef __cplusplus
}

#include <functional>
#include <memory>
#include <string>

namespace SonySdk {
class Sdk;
}

// For tests and the backend loader, never for the application's own calls.
namespace CrSDKBridge {

// Replaces the SDK behind the shim (stopping it first when it was started). Without a
// call, the first use takes the backend the loader picks (TAZU_CAMERA_BACKEND).
void useSdk(std::shared_ptr<SonySdk::Sdk> sdk);
// Receives every diagnostic line as well as standard error; empty = none.
void setLogSink(std::function<void(const std::string &)> sink);
// The callback objects the shim keeps alive.
int retainedCallbacks();
// The pause between pressing and letting go of the shutter release (250 ms).
void setReleasePauseMilliseconds(int milliseconds);

} // namespace CrSDKBridge
#endif
