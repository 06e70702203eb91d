#pragma once
// The salted password hash of players, the console administrator, the API password and the manager:
// 8 upper-case hexadecimal digits of salt, "-", and the upper-case hexadecimal SHA-256 of the
// upper-case hexadecimal SHA-256 of the UTF-8 password followed by the salt (73 characters). The
// browser client computes the same form itself, so the form never changes.
//
// Salts and one-time codes come from OpenSSL's random source, never from the game generator, whose
// keystream also deals the cards.
#include <string>
#include <string_view>

// 2 x count upper-case hexadecimal digits of count bytes from OpenSSL's random source; throws
// std::runtime_error when the source fails (nothing weaker is used instead).
std::string CryptoRandomHex(int count);

// The hash of the password with the given salt (8 hexadecimal digits, used in upper case).
std::string PasswordHashWithSalt(std::string_view password, std::string_view salt);
// The hash of the password with a fresh salt.
std::string NewPasswordHash(std::string_view password);
// The shape of a hash: 73 characters, hexadecimal digits of either case around a "-" at the ninth.
bool IsPasswordHashShape(std::string_view hash);
// Whether the password gives the stored hash: its salt and digest are read in either case, and the
// digests are compared in constant time. False for a stored text of another shape.
bool PasswordMatchesHash(std::string_view password, std::string_view hash);
// The browser's login: firstRound is its SHA-256 of the password + salt (hexadecimal, any case);
// whether its SHA-256 is the stored hash's digest, compared in constant time. False for a stored
// text of another shape.
bool FirstRoundMatchesHash(std::string_view firstRound, std::string_view hash);
// A reconnect's proof: the digest of given (the text after its first "-") equals the stored hash's
// digest, read in either case and compared in constant time. False for a stored text of another
// shape, or a given one without "-".
bool SameHashDigest(std::string_view given, std::string_view hash);
