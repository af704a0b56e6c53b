#pragma once
// Anchoring a file fingerprint on the Zhixin chain through the maker's
// server. Stateless: every call builds its own server client, so it may run
// on any thread, several at once. It blocks for the whole request.
#include "utils/errors.h"

#include <QString>

namespace tessivo::evidence {

struct BlockchainUploadResult {
    QString cert_id;       // chain evidence identifier, never empty
    QString tx_hash;       // transaction hash, never empty
    QString timestamp;     // local time the reply was accepted, "%Y-%m-%d %H:%M:%S"
    qint64 block_height = 0;
    QString cert_url;      // always empty here; filled by the certificate lookup

    bool operator==(const BlockchainUploadResult&) const = default;
};

// Every failure of the upload, a business error of the server included. The
// message is the whole report: the server's message with " (code=...)"
// appended, or a fixed text when the reply lacks the expected data; detail()
// holds the HTTP library's text of a network failure, for log lines.
class BlockchainUploadError : public tessivo::RuntimeError {
public:
    using tessivo::RuntimeError::RuntimeError;
};

// Sends the fingerprint (64 hexadecimal characters) and the file's name
// without folder to the evidence endpoint and returns the anchored evidence.
// Raises BlockchainUploadError.
BlockchainUploadResult upload_to_blockchain(const QString& file_hash, const QString& file_name = QString());

}  // namespace tessivo::evidence
