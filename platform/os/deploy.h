#pragma once
// Deployment settings: "deploy.ini" beside the executable. It holds what the application does
// not keep in Tembrovale.ini: host names, App IDs, service keys. Values are empty when absent,
// never logged, and never compiled into the program.
//
// Sections and keys in use:
//   [Server]       ProductionHost, TestHost, PreReleaseHost
//   [Login]        TestLiveCode
//   [Rtc]          ProductionAppId, TestAppId
//   [Storage]      AccessKey, SecretKey, UploadHost, ManageHost, PublicBase
//   [CloudPlayer]  Host, Credential
//   [Update]       PublicKey
//   [Simulator]    Guests, GuestJoinDelayMs, PublishDelayMs, StatisticsIntervalMs, AutoFrames,
//                  CloudPlayerPollMs, PushStreams
// (the README describes each key)
#include <string>

namespace os {

std::wstring ReadDeployString(const std::wstring& section, const std::wstring& key);

// The file read by ReadDeployString; tests point it at a file of their own.
std::string DeployFilePath();
void SetDeployFilePath(const std::string& path); // empty: back to "<exe dir>/deploy.ini"

} // namespace os
