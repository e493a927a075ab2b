// The about page's service: versions, the service links and the account
// service's address override.
export { aboutFeature } from './about-feature';
export { AboutService, feedbackMailUrl, InvalidServerAddressError, type AboutServiceDeps } from './about-service';
