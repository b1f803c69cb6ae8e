// A TCP conversation with itself on 127.0.0.1: listen, connect, accept,
// exchange bytes, time out and close.
main(){
    port = 23456;
    server = _fun("sock_listen", port);
    tries = 1;
    while(server == null && tries < 200){
        port = port + 1;
        server = _fun("sock_listen", port);
        tries = tries + 1;
    }
    print(_type(server), _fun("sock_listen", -1));

    client = _fun("sock_connect", "127.0.0.1", port);
    conn = _fun("sock_accept", server);
    peer = _fun("sock_remoteaddr", conn);
    print(peer[0], _type(peer[1]), _fun("sock_remoteaddr", server));
    print(_fun("sock_remoteaddr", client)[1] == port);

    print(_fun("sock_send", client, "ping"));
    print(_fun("sock_recv", conn, 0));
    print(_fun("sock_send", conn, "pong and more"));
    print(_fun("sock_recv", client, 4));
    print(_fun("sock_recv", client, 100));

    _fun("sock_timeout", conn, 1);
    print("[" + _fun("sock_recv", conn, 10) + "]");

    _fun("sock_shutdown", client, 1);
    print("[" + _fun("sock_recv", conn, 10) + "]");
    _fun("sock_close", conn);
    print("[" + _fun("sock_recv", client, 10) + "]");
    _fun("sock_close", client);
    print(_fun("sock_send", client, "gone"));
    _fun("sock_close", server);
    print(_fun("sock_connect", "127.0.0.1", port), _fun("sock_connect", "127.0.0.1", "80"));
    print(_fun("sock_ipaddr", "127.0.0.1"));
}
