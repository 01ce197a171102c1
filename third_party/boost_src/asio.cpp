// The one translation unit that holds Asio's compiled implementation (plain sockets and TLS).
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
