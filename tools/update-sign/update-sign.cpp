// Makes the Ed25519 key pair that update archives are signed with, and signs archives.
//   update-sign keygen <secret-key-file>   writes the secret key (mode 0600), prints the
//                                          public key in base64 for VESK_UPDATE_PUBLIC_KEY
//   update-sign sign <secret-key-file> <archive>
//                                          prints the base64 signature over the whole file
// The secret key stays with whoever publishes updates; it never enters the repository.
#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string base64(const unsigned char* data, size_t size) {
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool readFile(const char* path, std::vector<unsigned char>& out) {
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    unsigned char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out.insert(out.end(), buffer, buffer + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

int keygen(const char* secretPath) {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // Never over an existing key: a lost secret key cannot be made again.
    const int fd = ::open(secretPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(secretPath);
        return 1;
    }
    const bool written = ::write(fd, sk, sizeof sk) == ssize_t(sizeof sk) && ::fsync(fd) == 0;
    ::close(fd);
    sodium_memzero(sk, sizeof sk);
    if (!written) {
        std::fprintf(stderr, "update-sign: could not write %s\n", secretPath);
        return 1;
    }
    std::printf("%s\n", base64(pk, sizeof pk).c_str());
    return 0;
}

int sign(const char* secretPath, const char* archivePath) {
    std::vector<unsigned char> sk;
    if (!readFile(secretPath, sk) || sk.size() != crypto_sign_SECRETKEYBYTES) {
        std::fprintf(stderr, "update-sign: %s is not a secret key\n", secretPath);
        return 1;
    }
    std::vector<unsigned char> archive;
    if (!readFile(archivePath, archive)) {
        std::perror(archivePath);
        return 1;
    }
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, archive.data(), archive.size(), sk.data());
    sodium_memzero(sk.data(), sk.size());
    std::printf("%s\n", base64(signature, sizeof signature).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0)
        return 1;
    if (argc == 3 && std::strcmp(argv[1], "keygen") == 0)
        return keygen(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "sign") == 0)
        return sign(argv[2], argv[3]);
    std::fprintf(stderr, "usage: update-sign keygen <secret-key-file>\n       update-sign sign <secret-key-file> <archive>\n");
    return 2;
}
