// The request/response protocol between windows, and the envelope in which
// a domain's handlers in "main-page" answer its proxies elsewhere.
export { DomainHandlerRegistry, type LocalOperation } from './domain-handlers';
export { toEnvelope, unwrapEnvelope, type Envelope } from './envelope';
export { mainRequests, type MainRequests } from './main-requests';
export {
  DEFAULT_REQUEST_TIMEOUT_MS,
  RequestTimeoutError,
  requestTimeoutFor,
  toBridgeError,
  WindowBridge,
  WindowBridgeResponseError,
  type BridgeErrorRecord,
  type Reply,
  type RequestHandler,
  type RequestMessage,
  type ResponseMessage,
} from './window-bridge';
