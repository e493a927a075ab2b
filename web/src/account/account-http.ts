// The one way the account client, Google sign-in and the cloud adapters
// reach the network: a fetch-style request through the shell's HTTP
// service, or, in tests, any function of the same shape (Node's fetch
// against the fake service).
import { nativeFetch, type NativeRequest } from '../native';

export interface HttpReply {
  status: number;
  statusText: string;
  body: Uint8Array;
}

export type HttpPort = (url: string, request: NativeRequest) => Promise<HttpReply>;

export const nativeHttp: HttpPort = (url, request) => nativeFetch(url, request);

export const replyText = (reply: HttpReply): string => new TextDecoder().decode(reply.body);

export const isSuccessStatus = (status: number): boolean => status >= 200 && status < 300;
