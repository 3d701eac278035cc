#pragma once

// "--cloud-schema": one sample of every record type the program uses, saved and removed again, one
// sorted line each. The profile and subscriber samples live here until their services do.

#include "cloud/CloudSharing.h"

namespace pelto::CloudSchema {

/// The sorted lines; `subscriberWanted` when "--subscriber-schema" was given.
std::vector<std::string> createSchema(CloudSharing& sharing, bool subscriberWanted);
/// Writes and removes the three profile fields on the user's own record.
std::string createProfileSchema(CloudSharing& sharing);
std::string createSubscriberSchema(CloudSharing& sharing);
/// Saves and removes a sample of a public record type that keeps its content in one "data" field.
std::string createPublicSample(CloudSharing& sharing, const std::string& recordType);

} // namespace pelto::CloudSchema
