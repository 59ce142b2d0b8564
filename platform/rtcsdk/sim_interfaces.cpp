// The interface objects the simulated engine hands out through queryInterface.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtcsdk/sim_engine.h"

namespace rtcsim {
namespace detail {

namespace {

using namespace agora::rtc;

class ParameterInterface final : public IRtcEngineParameter {
public:
    explicit ParameterInterface(std::shared_ptr<EngineShared> shared) : shared_(std::move(shared)) { }
    // Only release() can destroy the object, since the destructor is private; instances must come
    // from new, as in NewParameterInterface.
    void release() override { delete this; }
    // Each setter returns whatever the shared ParameterStore answers, so a parse failure shows up
    // here.
    int setInt(const char* key, int value) override { return shared_->parameters.SetInt(key, value); }
    int setString(const char* key, const char* value) override { return shared_->parameters.SetString(key, value); }
    int setObject(const char* key, const char* value) override { return shared_->parameters.SetObject(key, value); }
    int setParameters(const char* parameters) override { return shared_->parameters.SetParameters(parameters); }

    int convertPath(const char* filePath, char* convertedPath, std::size_t size) override
    {
        // A null or empty path and a null output buffer are rejected before any byte is written.
        if (!filePath || !*filePath || !convertedPath)
            return -ERR_INVALID_ARGUMENT;
        const std::size_t length = std::strlen(filePath);
        // size must also hold the terminator: "a\b" has length 3 and needs size 4; with size 3
        // nothing is copied.
        if (length + 1 > size)
            return -ERR_INVALID_ARGUMENT;
        // The loop runs up to and including length, so the '\0' is copied too; every backslash
        // becomes a forward slash and nothing else changes.
        for (std::size_t i = 0; i <= length; ++i)
            convertedPath[i] = filePath[i] == '\\' ? '/' : filePath[i];
        return 0;
    }

private:
    ~ParameterInterface() override = default;
    std::shared_ptr<EngineShared> shared_;
};

class MediaInterface final : public agora::media::IMediaEngine {
public:
    explicit MediaInterface(std::shared_ptr<EngineShared> shared) : shared_(std::move(shared)) { }
    void release() override { delete this; }
    int registerVideoFrameObserver(agora::media::IVideoFrameObserver* observer) override
    {
        // The observer goes into the gate in EngineShared, which the engine holds too, so
        // registering through any media interface object replaces the engine's one observer.
        shared_->observer.Replace(observer);
        return 0;
    }

private:
    ~MediaInterface() override = default;
    std::shared_ptr<EngineShared> shared_;
};

class DeviceCollection final : public IAudioDeviceCollection {
public:
    explicit DeviceCollection(std::vector<std::pair<std::string, std::string>> devices) : devices_(std::move(devices))
    {
    }
    int getCount() override { return static_cast<int>(devices_.size()); }
    int getDevice(int index, char* deviceName, char* deviceId) override
    {
        // getCount() bounds the index, so an empty collection rejects every index.
        if (index < 0 || index >= getCount() || !deviceName || !deviceId)
            return -ERR_INVALID_ARGUMENT;
        Copy(devices_[index].first, deviceName);
        Copy(devices_[index].second, deviceId);
        return 0;
    }
    void release() override { delete this; }

private:
    ~DeviceCollection() override = default;
    static void Copy(const std::string& text, char* out)
    {
        // Name and id are both cut to MAX_DEVICE_ID_LENGTH - 1 bytes plus '\0', so each output
        // buffer needs MAX_DEVICE_ID_LENGTH chars.
        const std::size_t length = std::min(text.size(), MAX_DEVICE_ID_LENGTH - 1);
        std::memcpy(out, text.data(), length);
        out[length] = '\0';
    }
    std::vector<std::pair<std::string, std::string>> devices_;
};

class AudioDeviceInterface final : public IAudioDeviceManager {
public:
    explicit AudioDeviceInterface(std::shared_ptr<EngineShared> shared) : shared_(std::move(shared)) { }
    IAudioDeviceCollection* enumeratePlaybackDevices() override
    {
        // Each call builds a new one-entry collection that the caller must release.
        return List({{"Simulated speaker", "sim-playback-0"}});
    }
    IAudioDeviceCollection* enumerateRecordingDevices() override
    {
        return List({{"Simulated microphone", "sim-recording-0"}});
    }
    void release() override { delete this; }

private:
    ~AudioDeviceInterface() override = default;
    IAudioDeviceCollection* List(std::vector<std::pair<std::string, std::string>> devices)
    {
        // The flag is read at each call: while it is false, enumeration returns null. Collections
        // already returned keep no link to shared_ and stay valid.
        return shared_->audioDevicesAvailable ? new DeviceCollection(std::move(devices)) : nullptr;
    }
    std::shared_ptr<EngineShared> shared_;
};

} // namespace

// The caller owns the result and ends it with release(); the interface shares ownership of
// EngineShared with the engine.
IRtcEngineParameter* NewParameterInterface(std::shared_ptr<EngineShared> shared)
{
    return new ParameterInterface(std::move(shared));
}

agora::media::IMediaEngine* NewMediaInterface(std::shared_ptr<EngineShared> shared)
{
    return new MediaInterface(std::move(shared));
}

IAudioDeviceManager* NewAudioDeviceInterface(std::shared_ptr<EngineShared> shared)
{
    return new AudioDeviceInterface(std::move(shared));
}

} // namespace detail
} // namespace rtcsim
