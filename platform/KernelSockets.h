// Sockets for the mailer and the web server. The Berkeley calls that Windows Sockets copies
// (socket, bind, listen, accept, connect, send, recv, select, shutdown, setsockopt,
// getsockname, getaddrinfo, freeaddrinfo, gethostbyname, htons, inet_addr, inet_pton, ...)
// and their records (sockaddr_in, sockaddr_in6, addrinfo, fd_set, timeval) are the system's
// own: the C library declares the same names, so declaring them twice would collide. This
// header adds what only Windows Sockets has: the SOCKET type and its error values, start-up
// and clean-up, closesocket, ioctlsocket and the WSA error numbers.
//
// Differences from Windows that callers see:
// - a SOCKET is a file descriptor; select's fd_set holds descriptors below FD_SETSIZE (1024),
//   and the program raises its open-file limit past that, so waits use poll instead;
// - SO_RCVTIMEO and SO_SNDTIMEO take a timeval (SetSocketTimeout sets both from
//   milliseconds); a receive that times out fails with WSAEWOULDBLOCK, as a non-blocking one
//   with nothing to read does;
// - WSAStartup makes a send on a connection the peer has closed fail with WSAECONNRESET or
//   WSAESHUTDOWN instead of ending the process with SIGPIPE.
// Not part of Kernel.h: the system headers it pulls in define macros (h_addr, s_addr) that
// only the socket code needs.
#pragma once

#include "platform/WinTypes.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
using SOCKADDR = sockaddr;
using SOCKADDR_IN = sockaddr_in;

#ifndef MAKEWORD
#define MAKEWORD(low, high) (static_cast<WORD>((static_cast<BYTE>(low)) | (static_cast<WORD>(static_cast<BYTE>(high)) << 8)))
#endif

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
using LPWSADATA = WSADATA*;

// Error numbers as Windows Sockets reports them.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// shutdown's "how" under Windows' names.
constexpr int SD_RECEIVE = SHUT_RD;
constexpr int SD_SEND = SHUT_WR;
constexpr int SD_BOTH = SHUT_RDWR;

// Starts the socket library for the calling code; any version up to 2.2 is accepted and the
// record says 2.2 (or the version asked for, when lower). Returns 0, or WSAEFAULT without a
// record. Every start is matched by one WSACleanup.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
// The last socket error of the calling thread as a WSA number (0 when there was none).
int WSAGetLastError();
void WSASetLastError(int error);
// Closes a socket; SOCKET_ERROR with WSAENOTSOCK for a value that is no open socket.
int closesocket(SOCKET s);
// FIONBIO with a non-zero argument makes the socket non-blocking, with 0 blocking again;
// FIONREAD gives the bytes ready to be read. Other commands fail with WSAEINVAL.
int ioctlsocket(SOCKET s, long command, u_long* argument);
// Not a Windows call: receive and send time-outs of a blocking socket in milliseconds
// (0 = wait without limit), what Windows' SO_RCVTIMEO and SO_SNDTIMEO take as a DWORD.
int SetSocketTimeout(SOCKET s, DWORD milliseconds);

// Not Windows calls: the process's open-file limit, which every socket counts against.
// RaiseOpenFileLimit lifts the soft limit to the hard one (once at the program's start: a
// desktop's usual soft limit of 1,024 is less than a busy server holds) and returns the limit
// now in force; FreeFileDescriptors is how many more descriptors the process may open now.
long RaiseOpenFileLimit();
long FreeFileDescriptors();
